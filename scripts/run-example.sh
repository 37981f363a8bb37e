#!/usr/bin/env bash
# Installs the build dependencies (Debian 12), builds the console program and computes the
# reflectivity curve of the example sample examples/fe-film.all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OMBRIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target ombrix_console
out="$build/fe-film-refl.dat"
"$build/console/Ombrix" examples/fe-film.all -refl >"$out"
echo
echo "First lines (qz in 1/Angstrom, reflectivity):"
head -n 5 "$out"
echo
echo "All $(wc -l <"$out") points, two columns ready for gnuplot, are in $out"
echo "Plot them with: gnuplot -p -e \"set logscale y; plot '$out' with lines\""
