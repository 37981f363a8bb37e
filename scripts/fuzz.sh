#!/usr/bin/env bash
# Bounded fuzz runs of the state-file reader and writer and of the optical-constant table loaders
# (about a minute in all). Builds a separate tree with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds each corpus from fixtures and exits non-zero on a crash, a
# leak, a hang or a broken invariant of either target. The time is split between the two.
#
#   bash scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
half=$(((seconds + 1) / 2))
build=${OMBRIX_FUZZ_BUILD_DIR:-build-fuzz}
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_GUI=OFF \
    -DOMBRIX_FUZZ=ON -DOMBRIX_TESTS=OFF \
    -DCMAKE_C_FLAGS="$sanitize -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer"
cmake --build "$build" -j"$(nproc)" --target state_file_fuzz optical_table_fuzz

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# No fill of new blocks and a smaller quarantine: the state records allocate many small
# blocks, and the default settings spend most of the run in the allocator.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:max_malloc_fill_size=0:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run_fuzzer target corpus [libFuzzer options...]
run_fuzzer() {
    local target=$1 corpus=$2
    shift 2
    "$build/fuzz/$target" "$corpus" -artifact_prefix="$artifacts/$target-" \
        -max_total_time="$half" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$@"
}

# State files. Every key the fixtures use, as a dictionary: the fuzzer then builds key lines
# rather than guessing the words letter by letter.
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
cp tests/data/state/*.all "$corpus/"
dict="$build/state_file.dict"
sed -n 's/^[[:space:]]*\([A-Za-z_0-9]*\)[[:space:]]*=.*/\1/p' tests/data/state/*.all |
    sort -u | awk 'NF { printf "\"%s = \"\n", $0 }' > "$dict"
printf '"\\x0a"\n"#"\n"%%23"\n"nan"\n"1e308"\n"-5"\n"2000000000"\n' >> "$dict"
run_fuzzer state_file_fuzz "$corpus" -dict="$dict"

# Optical-constant tables: one seed per loader (the first byte picks it).
tables="$build/fuzz-corpus-tables"
mkdir -p "$tables"
cp fuzz/corpus/optical-tables/* "$tables/"
tables_dict="$build/optical_table.dict"
printf '"\\x0a"\n"\\x0d\\x0a"\n"#"\n" "\n"nan"\n"inf"\n"-"\n"e-"\n"1e308"\n"0x1p-1074"\n' \
    > "$tables_dict"
run_fuzzer optical_table_fuzz "$tables" -dict="$tables_dict"
