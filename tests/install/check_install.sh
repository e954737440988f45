#!/usr/bin/env bash
# check_install.sh BUILD_DIR WORK_DIR cmake|pkg-config
# Installs the build into WORK_DIR/prefix, analyses a generated plate with the
# installed programs, builds the outside project consumer/ against the prefix
# and checks what it reads and detects against the plate's ground truth.
set -euo pipefail
build=$1
work=$2
mode=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The installed programs run without help from the environment.
unset LD_LIBRARY_PATH
"$prefix/bin/corvane-batch" --version
"$prefix/bin/pvsynth" --out "$work/plate" --name plate --wells 3 --doses "0pM 1nM" --time 5 --seed 9 >/dev/null
"$prefix/bin/corvane-batch" --quiet "$work/plate/plate.pvd" >/dev/null
# The report sheet from the installed programs and the installed default template.
mkdir -p "$work/reports"
"$prefix/bin/corvane-batch" --quiet --report-dir "$work/reports" "$work/plate/plate.pvd" >/dev/null
test -s "$work/reports/plate.pdf"
test -s "$prefix/share/corvane/DefaultReport.fr3"
# The desktop program: its default configuration where its first start takes it
# from, the desktop entry and the icon; --version and --help need no display.
test -s "$prefix/share/corvane/Corvane.ini"
test -s "$prefix/share/corvane/Corvane.cfg"
grep -q '^Exec=corvane %f$' "$prefix/share/applications/corvane.desktop"
test -s "$prefix/share/icons/hicolor/scalable/apps/corvane.svg"
test -s "$prefix/share/icons/hicolor/64x64/apps/corvane.png"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvane" --version | grep -q '^corvane '
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvane" --help | grep -q '^Usage: corvane'

# The Python package: in the prefix's dist-packages, its module finding the
# prefix's libraries and corvane-report without help from the environment.
package=$(find "$prefix" -path '*/dist-packages/corvane/__init__.py' -o -path '*/site-packages/corvane/__init__.py')
test -n "$package"
mkdir -p "$work/python"
(cd "$work/python" && PYTHONPATH=$(dirname "$(dirname "$package")") /usr/bin/python3 -B - \
    "$prefix" "$work/plate/plate.pvd" <<'PYTHON'
import os, sys
import corvane
prefix, raw = sys.argv[1:]
assert corvane.__file__.startswith(prefix), corvane.__file__
plate = corvane.open(raw)
assert len(plate.signal(plate.wells[0], 0)) == 50000
os.mkdir("reports")
table = corvane.analyze([raw], report_dir=os.path.abspath("reports"))
assert len(table) == len(plate.wells) * len(plate.doses)
assert os.path.getsize("reports/plate.pdf") > 0
PYTHON
)

args=(-DCMAKE_BUILD_TYPE=Release)
case $mode in
cmake)
    args+=("-DCMAKE_PREFIX_PATH=$prefix")
    ;;
pkg-config)
    pc=$(find "$prefix" -name corvane-datrel.pc)
    export PKG_CONFIG_PATH=$(dirname "$pc")
    args+=(-DCONSUMER_WITH_PKG_CONFIG=ON)
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
cmake -S "$here/consumer" -B "$work/consumer" "${args[@]}" >"$work/configure.log"
cmake --build "$work/consumer" >"$work/build.log"
"$work/consumer/corvane_consumer" "$work/plate/plate.pvd" | tee "$work/found.txt"
python3 "$here/check_consumer.py" "$work/plate/plate.truth.json" "$work/found.txt"
