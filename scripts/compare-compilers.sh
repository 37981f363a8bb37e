#!/usr/bin/env bash
# Runs two builds of the console program, one made with GCC and one with clang, on both examples
# (-refl, -dicrefl, -escan and -map, each with the algorithms 0, 1 and 2) and checks that their
# standard output, standard error and exit codes are the same byte for byte: the choice of
# compiler must not change a result. Each run works in a fresh copy of the example's folder.
#
#   bash scripts/compare-compilers.sh build/console/Ombrix build-clang/console/Ombrix
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
    echo "usage: $0 gcc-Ombrix clang-Ombrix" >&2
    exit 2
fi
first=$(realpath "$1")
second=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The map covers the resonant example's tables (680 to 750 eV); the first example has no tables,
# so its scan and map end with the same error in both builds.
map=(-map E Q 690 740 0.02 0.3 26 15)
different=0
runs=0
# example folder and state file
for example in "examples fe-film.all" "examples/fe-l3 fe-l3.all"; do
    read -r folder file <<<"$example"
    for algorithm in 0 1 2; do
        for build in first second; do
            copy="$work/${file%.all}-$algorithm-$build"
            mkdir -p "$copy"
            cp -r "$folder/." "$copy/"
            sed -i "s/^algorithm = .*/algorithm = $algorithm/" "$copy/$file"
            grep -qx "algorithm = $algorithm" "$copy/$file"
        done
        for mode in refl dicrefl escan map; do
            arguments=("-$mode")
            [ "$mode" = map ] && arguments=("${map[@]}")
            for build in first second; do
                copy="$work/${file%.all}-$algorithm-$build"
                program=$first
                [ "$build" = second ] && program=$second
                code=0
                (cd "$copy" && "$program" "$file" "${arguments[@]}" >"$mode.out" 2>"$mode.err") ||
                    code=$?
                echo "$code" >"$copy/$mode.code"
            done
            runs=$((runs + 1))
            a="$work/${file%.all}-$algorithm-first"
            b="$work/${file%.all}-$algorithm-second"
            for part in out err code; do
                if ! cmp -s "$a/$mode.$part" "$b/$mode.$part"; then
                    echo "error: $file, algorithm $algorithm, -$mode: the two builds differ" >&2
                    diff "$a/$mode.$part" "$b/$mode.$part" | head -n 10 >&2 || true
                    different=1
                    break
                fi
            done
        done
    done
done
if [ "$different" -ne 0 ]; then
    exit 1
fi
echo "The two builds agree byte for byte on all $runs runs."
