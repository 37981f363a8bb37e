#!/usr/bin/env bash
# Rewrites the optical-constant tables of this example (*.db, *.m) from xraylib (Debian's
# libxrl-dev, installed by scripts/setup.sh) and the illustrative magnetic line shape in
# make-tables.cpp. The committed tables were made this way; run it again after changing the
# program:
#     bash examples/fe-l3/make-tables.sh
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -O2 -Wall -Wextra -DXRL_VERSION_TEXT="\"$(pkg-config --modversion libxrl)\"" \
    make-tables.cpp $(pkg-config --cflags --libs libxrl) -o "$tmp/make-tables"
"$tmp/make-tables"
echo "Tables written: $(ls ./*.db ./*.m | tr '\n' ' ')"
