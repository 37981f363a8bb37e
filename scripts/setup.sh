#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Ombrix.
set -euo pipefail
# qt6-base-dev: the GUI's window system; xvfb and fonts-liberation: the GUI runs and is tested
# headless with the faces that stand in for the designer's fonts; ninja-build: the generator CI
# builds with.
packages=(cmake ninja-build g++ clang pkg-config libgtest-dev libbenchmark-dev liblua5.1-0-dev
          libmpfr-dev libeigen3-dev libsleef-dev libxrl-dev locales qt6-base-dev xvfb fonts-liberation)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
fi
# The number-format tests also run under a comma-decimal locale; without it they fail, so a
# machine that cannot make it stops here.
has_comma_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_comma_locale; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi
if ! has_comma_locale; then
    echo "error: cannot make the de_DE.UTF-8 locale the number-format tests need" >&2
    exit 1
fi
