#!/usr/bin/env bash
# Accuracy of the two QT searches against the synthetic plates' ground truth:
# builds the accuracy program and prints the tables of the README's "Accuracy"
# section. A few minutes on one core; --quick runs one seed and fewer noise levels.
# Usage: bash scripts/qt_accuracy.sh [--quick]
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"

corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
corvane_configure "$build"
cmake --build "$build" --target bench_qt_accuracy
"$build/bench/bench_qt_accuracy" "$@"
