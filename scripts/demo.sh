#!/usr/bin/env bash
# Builds Tavo and runs its main job on the bundled defaults: a silent import of the sample XMLTV guide
# in a fresh data folder, then shows the log the run wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh >/dev/null

demo=$(mktemp -d /tmp/tavo-demo.XXXXXX)
export TAVO_DATA_DIR="$demo/data"
export XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$TAVO_DATA_DIR" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The guide starts tomorrow, so that no programme has ended yet.
sed "s/@DAY@/$(date -u -d tomorrow +%Y%m%d)/g" demo/sample-guide.xml > "$TAVO_DATA_DIR/sample-guide.xml"
cat > "$TAVO_DATA_DIR/Config.ini" <<INI
[Globals]
DVBViewerFileName=$PWD/build/bin/dvbviewer-standin
DVBViewerDataFolder=$demo/dvbviewer
EPGDestination=1
IP=127.0.0.1
Port=8089

[Job0]
XMLTVData=sample-guide.xml
INI

echo "Data folder: $TAVO_DATA_DIR"
echo "Running: tavo -xImport"
rc=0
./build/bin/tavo -xImport || rc=$?
echo "tavo ended with exit code $rc. Its log, $TAVO_DATA_DIR/Tavo.LOG:"
echo
sed 's/^\xEF\xBB\xBF//' "$TAVO_DATA_DIR/Tavo.LOG"
