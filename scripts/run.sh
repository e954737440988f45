#!/usr/bin/env bash
# Builds the program and runs it. Safe to run again at any time.
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"

corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
corvane_configure "$build"
cmake --build "$build" --target corvane
"$build/corvane/corvane" --version
