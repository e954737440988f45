#!/usr/bin/env bash
# Builds Corvane, writes a synthetic demo plate (once) and analyses it with the
# batch front end. Safe to run again at any time: each run keeps the previous
# results as numbered backups (run_old0001.pvr ...).
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"

corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
demo=${CORVANE_DEMO_DIR:-$corvane_root/demo}
corvane_configure "$build"
cmake --build "$build" --target corvane corvane-batch pvsynth

if [ ! -f "$demo/run.pvd" ]; then
    echo "Writing the demo plate (12 wells, 6 doses, 10 s per dose) to $demo"
    "$build/tools/pvsynth/pvsynth" --out "$demo" --name run --seed 1
fi

# The demo's T waves reach 750 ms after the Na peak: average over 900 ms.
"$build/corvane/corvane-batch" --average "900 ms" --excel "$demo/run.xls" "$demo/run.pvd"
echo
echo "Results:   $demo/run.pvr (settings $demo/run.pvs, backups run_old*.pvr/.pvs)"
echo "Workbooks: $demo/run.xls and one per well ($demo/run-A1.xls ...)"
echo "Truth:     $demo/run.truth.json (what the synthetic plate really holds)"

# The desktop program's settings and folders, so that its first start asks nothing.
data_home=${CORVANE_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}}
corvane_prepare_settings "$data_home" "$HOME"
echo "Settings:  $data_home/Corvane/Settings (Corvane.ini, Corvane.cfg), report templates in $data_home/Corvane/Templates"

# With a display, the demo plate in the program (CORVANE_NO_WINDOW=1 skips it).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CORVANE_NO_WINDOW:-}" ]; then
    echo "Opening the demo plate in Corvane"
    exec "$build/corvane/corvane" "$demo/run.pvd"
fi
