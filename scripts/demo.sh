#!/usr/bin/env bash
# Builds Tavo and runs its main job on the bundled defaults: against a freshly started DVBViewer Media Server
# emulator that serves a channel list, it pairs the sample XMLTV guide's channels with the server's channels
# (tavo -xAutoPair), then imports the guide silently (tavo -xImport), and shows the log and what the server received.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh tavo dms-emulator >/dev/null

demo=$(mktemp -d /tmp/tavo-demo.XXXXXX)
export TAVO_DATA_DIR="$demo/data"
export XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$TAVO_DATA_DIR" "$demo/received" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"

./build/bin/dms-emulator --port-file "$demo/port" --store "$demo/received" --journal "$demo/journal.jsonl" \
    --import-polls 1 --channels demo/channels.xml >"$demo/emulator.out" 2>&1 &
emulator=$!
trap 'kill $emulator 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
port=$(cat "$demo/port")

# The guide starts tomorrow, so that no programme has ended yet.
sed "s/@DAY@/$(date -u -d tomorrow +%Y%m%d)/g" demo/sample-guide.xml > "$TAVO_DATA_DIR/sample-guide.xml"
# A media-server-only set-up: no DVBViewer on this machine.
cat > "$TAVO_DATA_DIR/Config.ini" <<INI
[Globals]
EPGDestination=1
IP=127.0.0.1
Port=$port

[Job0]
XMLTVData=sample-guide.xml
INI

echo "Data folder: $TAVO_DATA_DIR"
echo "DVBViewer Media Server emulator on 127.0.0.1:$port"
echo "Running: tavo -xAutoPair"
rc=0
./build/bin/tavo -xAutoPair || rc=$?
echo "tavo -xAutoPair ended with exit code $rc:"
grep -E 'Suggested pairings|without pairing|follows the guide' "$TAVO_DATA_DIR/Tavo.LOG" | sed 's/^/  /'
echo "Its suggestions, $TAVO_DATA_DIR/Tavo.Pairing.tsv:"
column -t -s $'\t' "$TAVO_DATA_DIR/Tavo.Pairing.tsv" | sed 's/^/  /'
[ "$rc" -eq 0 ] || exit $rc
echo
echo "Running: tavo -xImport"
./build/bin/tavo -xImport || rc=$?
echo
echo "tavo ended with exit code $rc. Its log, $TAVO_DATA_DIR/Tavo.LOG:"
echo
sed 's/^\xEF\xBB\xBF//' "$TAVO_DATA_DIR/Tavo.LOG"
echo
echo "The server received $(ls "$demo/received" | wc -l) upload(s):"
for f in "$demo/received"/*; do
    [ -e "$f" ] || continue
    echo "  $f: $(grep -o '<programme ' "$f" | wc -l) programmes"
    sed 's/<programme /\n    <programme /g; s/<\/epg>/\n/' "$f" | sed -n '2,$p' | cut -c1-160
done
exit $rc
