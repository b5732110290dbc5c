#!/usr/bin/env bash
# The whole silent import of a guide into the media-server emulator against the yardstick, a bare libxml2 SAX2
# parse of the same file, in alternating rounds:
#   bench/import_rounds.sh BUILD_DIR FILE [ROUNDS] [CHANNELS]
# Each round runs `bench_xmltv libxml2 FILE`, then bench/import_emulator.sh (every channel paired once,
# Default.xml, the zone of TZ, Europe/Berlin unless set), and prints wall and CPU time (user + sys, all threads)
# of both, the import's peak memory and the ratios of the round; the medians of the ratios follow. For a .gz
# FILE with the plain file beside it (FILE without .gz), the bare parse reads the plain file (the yardstick stays
# the plain parse) and each round also imports the plain file, to give the cost of the decompression.
set -euo pipefail
build=$(realpath "$1")
file=$(realpath "$2")
rounds=${3:-5}
channels=${4:-300}
here=$(dirname "$(realpath "$0")")
export TZ=${TZ:-Europe/Berlin}
plain=
[[ $file == *.gz && -f ${file%.gz} ]] && plain=${file%.gz}
bare_file=${plain:-$file}

# The fields of the lines bench_xmltv and import_emulator.sh print; the program's CPU is the one before its
# programme count (the emulator's own comes last).
wall_of() { sed -En 's/.* wall +([0-9.]+) s .*/\1/p' <<<"$1"; }
cpu_of() { sed -En 's/.* cpu +([0-9.]+) s +[0-9]+ programmes.*/\1/p' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
summary() { printf '%s\n' "$@" | median | tr -d '\n'; printf ' (%s to %s)' "$(printf '%s\n' "$@" | sort -g | head -1)" "$(printf '%s\n' "$@" | sort -g | tail -1)"; }
import_once() {
    local line
    line=$("$here/import_emulator.sh" "$build" "$1" "$channels")
    # Every programme must have arrived, or the round measured a failure.
    grep -q ' exit 0 ' <<<"$line" || { echo "the import of $1 failed: $line" >&2; exit 1; }
    echo "$line"
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC')  $(basename "$file") against a bare libxml2 parse of $(basename "$bare_file")," \
    "TZ=$TZ, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%5s  %9s %8s  %9s %8s %7s  %10s %9s' round 'bare wall' 'bare cpu' 'imp. wall' 'imp. cpu' 'peak MB' 'wall ratio' \
    'cpu ratio'
[ -n "$plain" ] && printf '  %10s %9s  %9s %9s' 'plain wall' 'plain cpu' 'gz÷plain wall' 'gz÷plain cpu'
echo
wall_ratios=() cpu_ratios=() gz_wall_ratios=() gz_cpu_ratios=()
for ((round = 1; round <= rounds; ++round)); do
    bare=$("$build/bin/bench_xmltv" libxml2 "$bare_file")
    import=$(import_once "$file")
    wall_ratios+=("$(ratio "$(wall_of "$import")" "$(wall_of "$bare")")")
    cpu_ratios+=("$(ratio "$(cpu_of "$import")" "$(cpu_of "$bare")")")
    printf '%5d  %9.3f %8.3f  %9.3f %8.3f %7.1f  %10s %9s' "$round" "$(wall_of "$bare")" "$(cpu_of "$bare")" \
        "$(wall_of "$import")" "$(cpu_of "$import")" "$(sed -En 's/.* peak +([0-9.]+) MB.*/\1/p' <<<"$import")" \
        "${wall_ratios[-1]}" "${cpu_ratios[-1]}"
    if [ -n "$plain" ]; then
        plain_import=$(import_once "$plain")
        gz_wall_ratios+=("$(ratio "$(wall_of "$import")" "$(wall_of "$plain_import")")")
        gz_cpu_ratios+=("$(ratio "$(cpu_of "$import")" "$(cpu_of "$plain_import")")")
        printf '  %10.3f %9.3f  %13s %12s' "$(wall_of "$plain_import")" "$(cpu_of "$plain_import")" \
            "${gz_wall_ratios[-1]}" "${gz_cpu_ratios[-1]}"
    fi
    echo
done
echo "last import: ${import#emulator }"
echo "import ÷ bare libxml2: median wall ratio $(summary "${wall_ratios[@]}"), median cpu ratio $(summary "${cpu_ratios[@]}")"
if [ -n "$plain" ]; then
    echo "gz import ÷ plain import: median wall ratio $(summary "${gz_wall_ratios[@]}")," \
        "median cpu ratio $(summary "${gz_cpu_ratios[@]}")"
fi
