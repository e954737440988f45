#!/usr/bin/env bash
# Pictures of the program's window on the demo plate, one per page (Control,
# Raw Data, QT-Interval, Na-Peak, Log), taken from a virtual X server after the
# analysis: build/screenshots/*.png.
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"
corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
demo=${CORVANE_DEMO_DIR:-$corvane_root/demo}
shots=$build/screenshots
corvane_configure "$build"
cmake --build "$build" --target frame_demo pvsynth

if [ ! -f "$demo/run.pvd" ]; then
    "$build/tools/pvsynth/pvsynth" --out "$demo" --name run --seed 1
fi
rm -rf "$shots"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/views/frame_demo" "$demo/run.pvd" "$shots"
ls -l "$shots"
