#!/usr/bin/env bash
# Whether two builds deliver the same documents, byte for byte: the real program's silent import of each guide
# into the media-server emulator, which stores every document it receives, with each reading engine and each
# delivered format, once per build:
#   bench/compare_documents.sh BASE_BUILD NEW_BUILD GUIDE...
# Every channel a guide names is paired once; the import's clock stands before the guides' dates and missing stop
# times are derived. Prints one line per guide, engine and format with the digest of its documents, and ends
# with a failure when any differ. TZ is kept (Europe/Berlin unless set), ENGINES and FORMATS narrow the runs.
set -euo pipefail
base=$(realpath "$1")
new=$(realpath "$2")
shift 2
here=$(dirname "$(realpath "$0")")
export TZ=${TZ:-Europe/Berlin}
export TAVO_NOW_UTC=1990-01-01T00:00
engines=${ENGINES:-2 1 0}
formats=${FORMATS:-Default.xml Detailed.xml Compact.xml Plain.xml}
work=$(mktemp -d /tmp/tavo-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

digest() { # BUILD GUIDE CHANNELS ENGINE FORMAT
    rm -rf "$work/store" && mkdir "$work/store"
    TAVO_BENCH_STORE="$work/store" TAVO_BENCH_JOB=$'XMLTVEngine='"$4"$'\r\nFormatFile='"$5"$'\r\nCalculateMissingStopTimes=1' \
        "$here/import_emulator.sh" "$1" "$2" "$3" >/dev/null
    # A guide none of whose programmes is delivered gives no document: that is compared too.
    local documents=("$work/store"/epg-*.xml)
    [ -e "${documents[0]}" ] || { echo "no-documents"; return; }
    cat "${documents[@]}" | sha256sum | cut -c1-64
}

differ=0
for guide in "$@"; do
    guide=$(realpath "$guide")
    { grep -o 'channel="[^"]*"' "$guide" || true; } | sed 's/^channel="//; s/"$//' | awk '!seen[$0]++' >"$work/channels"
    for engine in $engines; do
        for format in $formats; do
            a=$(digest "$base" "$guide" "$work/channels" "$engine" "$format")
            b=$(digest "$new" "$guide" "$work/channels" "$engine" "$format")
            verdict=same
            [ "$a" = "$b" ] || { verdict=DIFFERENT; differ=1; }
            echo "$(basename "$guide") engine $engine $format: $a $verdict"
        done
    done
done
exit $differ
