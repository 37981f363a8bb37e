#!/usr/bin/env bash
# Installs the build dependencies (Debian 12), builds the console program and computes the two
# examples: the reflectivity curve of examples/fe-film.all (Cu K-alpha, constants entered by
# hand), and the energy scan and dichroic pair of examples/fe-l3/fe-l3.all (iron L3 edge,
# constants from the tables beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OMBRIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target ombrix_console
build=$(cd "$build" && pwd)
ombrix="$build/console/Ombrix"

out="$build/fe-film-refl.dat"
"$ombrix" examples/fe-film.all -refl >"$out"
echo
echo "First lines (qz in 1/Angstrom, reflectivity):"
head -n 5 "$out"
echo
echo "All $(wc -l <"$out") points, two columns ready for gnuplot, are in $out"
echo "Plot them with: gnuplot -p -e \"set logscale y; plot '$out' with lines\""

# The layers of the resonant example name their tables without a folder: run from its folder.
escan="$build/fe-l3-escan.dat"
dicrefl="$build/fe-l3-dicrefl.dat"
(cd examples/fe-l3 && "$ombrix" fe-l3.all -escan >"$escan" && "$ombrix" fe-l3.all -dicrefl >"$dicrefl")
# Every point of both lies inside the tables: a "nan" or "#error" means something broke.
if grep -qi -e nan -e error "$escan" "$dicrefl"; then
    echo "The iron L3 example gave points without a result" >&2
    exit 1
fi
echo
echo "Iron L3 example: $(wc -l <"$escan") energies (eV, qz, reflectivity of ray 1) in $escan,"
echo "$(wc -l <"$dicrefl") qz points (qz, Rp, Rm) in $dicrefl. Plot the asymmetry with:"
echo "gnuplot -p -e 'plot \"$dicrefl\" using 1:((\$2-\$3)/(\$2+\$3)) with lines title \"(Rp - Rm)/(Rp + Rm)\"'"
