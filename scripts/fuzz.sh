#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time, under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer. Fails when a target finds a crash, a leak, undefined behaviour, an
# input that runs too long or takes too much memory, or a broken property; the input is kept in
# build-fuzz/fuzz/artifacts/<target>/ and the log in build-fuzz/fuzz/logs/<target>.log. See tests/fuzz/README.md.
#
#   TAVO_FUZZ_SECONDS   seconds per target (default 90)
#   TAVO_FUZZ_TARGETS   the targets to run (default: guide settings config_enc format_files)
#   TAVO_FUZZ_PARALLEL  targets run at once (default 2, one per core of the CI machine)
#   TAVO_FUZZ_BUILD     the build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

SECONDS_PER_TARGET="${TAVO_FUZZ_SECONDS:-90}"
TARGETS=(${TAVO_FUZZ_TARGETS:-guide settings config_enc format_files})
PARALLEL="${TAVO_FUZZ_PARALLEL:-2}"
BUILD="${TAVO_FUZZ_BUILD:-build-fuzz}"

if [ ! -f "$BUILD/build.ninja" ]; then
    # -O1 without NDEBUG: fast enough to fuzz, and the program's own checks stay in.
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DTAVO_FUZZ=ON -DTAVO_BUILD_GUI=OFF -DTAVO_BUILD_TOOLS=OFF \
        -DTAVO_BUILD_BENCH=OFF >/dev/null
fi
WORK="$BUILD/fuzz"
mkdir -p "$WORK/logs"
echo "Building the fuzz targets in $BUILD"
if ! cmake --build "$BUILD" --target tavo_fuzz_targets -j2 >"$WORK/logs/build.log" 2>&1; then
    tail -n 60 "$WORK/logs/build.log" >&2
    exit 1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}"

# run_target NAME: fuzzes into a corpus of its own (kept between runs), seeded with the committed seeds and
# regression inputs; inputs longer than max_len are cut, so the large regression inputs only seed.
run_target() {
    local name="$1" max_len=4096
    local corpus="$WORK/corpus/$name" artifacts="$WORK/artifacts/$name" log="$WORK/logs/$name.log"
    local args=()
    case "$name" in
        guide) max_len=8192 ;;
        format_files) args+=(data/EPGFormats data/Language) ;;
    esac
    [ -f "tests/fuzz/dict/$name.dict" ] && args+=("-dict=tests/fuzz/dict/$name.dict")
    mkdir -p "$corpus" "$artifacts"
    "$BUILD/bin/fuzz_$name" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=30 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "tests/fuzz/corpus/$name" "tests/fuzz/regression/$name" "${args[@]}" >"$log" 2>&1
}

summary() {
    local name="$1" log="$WORK/logs/$1.log"
    local last runs rate
    last=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$name: ${runs:-?} runs, ${rate:-?} exec/s, $(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo 'no coverage line')"
}

echo "Fuzzing ${TARGETS[*]} for ${SECONDS_PER_TARGET} s each, $PARALLEL at a time"
failed=()
pids=()
names=()
wait_one() {
    local pid="${pids[0]}" name="${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        summary "$name"
    else
        failed+=("$name")
        echo "fuzz_$name FAILED; the last lines of $WORK/logs/$name.log:"
        grep -v -E '^#[0-9]+|^"|Uses:|dictionary' "$WORK/logs/$name.log" | tail -n 40 || true
        echo "Replay with: $BUILD/bin/fuzz_$name <file from $WORK/artifacts/$name/>"
    fi
}
for target in "${TARGETS[@]}"; do
    [ "${#pids[@]}" -ge "$PARALLEL" ] && wait_one
    run_target "$target" &
    pids+=("$!")
    names+=("$target")
done
while [ "${#pids[@]}" -gt 0 ]; do
    wait_one
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "Fuzzing found problems in: ${failed[*]}" >&2
    exit 1
fi
echo "Fuzzing found nothing."
