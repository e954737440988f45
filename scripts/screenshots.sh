#!/usr/bin/env bash
# Pictures of the program's window on the demo plate, from a virtual X server
# (1280 x 1024), into build/screenshots/:
# - corvane.png: the program itself (`corvane demo/run.pvd`), started with a
#   settings folder of its own, a few seconds after its window appeared;
# - control.png, raw_data.png, qt_interval.png, na_peak.png, log.png: the same
#   window after the analysis (900 ms averaging window), one picture per page,
#   taken by tests/views/frame_demo, which can switch the pages itself.
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"
corvane_install_packages $corvane_packages

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
demo=${CORVANE_DEMO_DIR:-$corvane_root/demo}
shots=$build/screenshots
corvane_configure "$build"
cmake --build "$build" --target corvane frame_demo pvsynth

if [ ! -f "$demo/run.pvd" ]; then
    "$build/tools/pvsynth/pvsynth" --out "$demo" --name run --seed 1
fi
rm -rf "$shots"
mkdir -p "$shots"

# The program with a home of its own: its settings, folders and window state
# never touch the user's.
home=$shots/home
corvane_prepare_settings "$home/data" "$home"

HOME=$home CORVANE_HOME=$home/data XDG_CONFIG_HOME=$home/config \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$1" "$2" &
        program=$!
        for _ in $(seq 1 150); do
            xwininfo -root -tree | grep -q "\"Corvane\"" && break
            sleep 0.2
        done
        sleep 4 # the playback of the first well
        import -window root "$3"
        kill "$program"
        wait "$program" || true' screenshot "$build/corvane/corvane" "$demo/run.pvd" "$shots/corvane.png"
echo "wrote $shots/corvane.png"

XDG_CONFIG_HOME=$home/config xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/views/frame_demo" "$demo/run.pvd" "$shots"
