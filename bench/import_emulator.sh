#!/usr/bin/env bash
# The full silent import of a generated guide into a freshly started media-server emulator, measured with
# /usr/bin/time (wall, CPU and peak memory of the program alone; the emulator runs beside it):
#   bench/import_emulator.sh BUILD_DIR FILE [CHANNELS]
# Every channel chNNN.bench.tv of gen_xmltv (CHANNELS of them, default 300) is paired once; CHANNELS may also
# name a file of channel ids, one a line, to pair instead. The clock of the import is set before the guide's dates
# (TAVO_NOW_UTC, 2000-01-01 unless set), so no programme is dropped as ended. TAVO_BENCH_JOB holds further
# lines of the job's section (e.g. "XMLTVEngine=1"); with TAVO_BENCH_STORE the emulator stores each document
# it receives in that folder.
set -euo pipefail
build=$(realpath "$1")
file=$(realpath "$2")
channels=${3:-300}
work=$(mktemp -d /tmp/tavo-bench.XXXXXX)
emulator=
cleanup() {
    [ -n "$emulator" ] && kill "$emulator" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data" && mkdir -m 700 "$work/run"

store=()
[ -n "${TAVO_BENCH_STORE:-}" ] && store=(--store "$TAVO_BENCH_STORE")
"$build/bin/dms-emulator" --port-file "$work/port" --import-polls 0 "${store[@]}" >"$work/emulator.out" 2>&1 &
emulator=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<settings><section name="Channels">'
    if [ -f "$channels" ]; then
        c=0
        while IFS= read -r id; do
            printf '<entry name="%s">%d</entry>\n' "$id" $((562954319130000 + c++))
        done <"$channels"
    else
        for ((c = 0; c < channels; ++c)); do
            printf '<entry name="ch%03d.bench.tv">%d</entry>\n' "$c" $((562954319130000 + c))
        done
    fi
    echo '</section></settings>'
} >"$work/data/Pairings.xml"
printf '[Globals]\r\nDVBViewerFileName=%s\r\nDVBViewerDataFolder=%s\r\nEPGDestination=1\r\nIP=127.0.0.1\r\nPort=%s\r\n\r\n[Job0]\r\nXMLTVData=%s\r\n%s' \
    "$build/bin/dvbviewer-standin" "$work/dvbviewer/" "$(cat "$work/port")" "$file" "${TAVO_BENCH_JOB:+$TAVO_BENCH_JOB$'\r\n'}" >"$work/data/Config.ini"

rc=0
TAVO_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run" TAVO_NOW_UTC=${TAVO_NOW_UTC:-2000-01-01T00:00} QT_QPA_PLATFORM=minimal \
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$build/bin/tavo" -xImport || rc=$?
read -r wall user sys rss <"$work/time"
# The emulator's own CPU time (it checks every upload), from its clock ticks so far.
ticks=$(awk '{ print $14 + $15 }' "/proc/$emulator/stat")
server=$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz }')
mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
programmes=$(sed -n 's/.*Paired <programme> items found: //p' "$work/data/Tavo.LOG" | tr -d '\r')
chunks=$(sed -n 's/.*Chunks Sent: //p' "$work/data/Tavo.LOG" | tr -d '\r')
awk -v mb="$mb" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v p="${programmes:-0}" -v c="${chunks:-0}" -v rc="$rc" -v sv="$server" \
    'BEGIN { printf "emulator %7.1f MB file  wall %6.3f s %7.1f MB/s %8.0f programmes/s  cpu %6.3f s  %8d programmes  %d chunks  peak %6.1f MB  exit %d  emulator cpu %s s\n",
             mb, w, mb / w, p / w, u + s, p, c, r / 1024, rc, sv }'
exit $rc
