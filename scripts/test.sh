#!/usr/bin/env bash
# Builds everything and runs all tests. Safe to run again at any time.
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"

corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
werror=OFF
if [ -n "${CI:-}" ]; then
    werror=ON
fi
corvane_configure "$build" -DCORVANE_WERROR=$werror
cmake --build "$build"
cd "$build"
ctest --no-tests=error --output-on-failure -j "$(nproc)"
