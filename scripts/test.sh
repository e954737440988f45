#!/usr/bin/env bash
# Builds everything and runs all tests. Safe to run again at any time.
set -euo pipefail
corvane_root=$(cd "$(dirname "$0")/.." && pwd)
source "$corvane_root/scripts/packages.sh"

corvane_install_packages $corvane_packages
corvane_ensure_locale de_DE.UTF-8

# One format for the whole tree: the committed .clang-format.
echo "Checking the format of the C++ files"
if git -C "$corvane_root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$corvane_root" ls-files -z '*.cpp' '*.h' | (cd "$corvane_root" && xargs -0 clang-format --dry-run -Werror)
else
    find "$corvane_root" -path "$corvane_root/build*" -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
fi

build=${CORVANE_BUILD_DIR:-$corvane_root/build}
werror=OFF
if [ -n "${CI:-}" ]; then
    werror=ON
fi
corvane_configure "$build" -DCORVANE_WERROR=$werror
cmake --build "$build"
cd "$build"

# Runs the tests; in CI a skipped test fails the run, since every test has what
# it needs on a machine set up by packages.sh.
corvane_ctest() {
    local log
    log=$(mktemp)
    ctest --no-tests=error --output-on-failure -j "$(nproc)" "$@" | tee "$log"
    if [ -n "${CI:-}" ] && grep -q '\*\*\*Skipped\|Not Run' "$log"; then
        echo "Some tests were skipped or not run."
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

corvane_ctest
# Numbers in files never follow the user's locale, and times are UTC or named as
# local: once more under a decimal-comma locale and a time zone west of UTC by
# three and a half hours, with summer time.
echo "The tests again under LC_ALL=de_DE.UTF-8 and a local time zone"
LC_ALL=de_DE.UTF-8 TZ='NST3:30NDT,M3.2.0,M11.1.0' corvane_ctest -LE install

# CI only, as it changes the machine: the Debian package installs, runs and
# removes cleanly.
if [ -n "${CI:-}" ]; then
    echo "The Debian packages corvane and python3-corvane: install, run, remove"
    rm -f corvane*.deb python3-corvane*.deb
    cpack -G DEB
    corvane_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
        ./corvane_*.deb ./python3-corvane_*.deb
    files="$(dpkg-query -L corvane) $(dpkg-query -L python3-corvane)"
    /usr/bin/corvane-batch --version
    # Debian's Python finds the package (no bytecode written beside it).
    (cd / && env -u PYTHONPATH /usr/bin/python3 -B -c 'import corvane; print(corvane.__file__, len(corvane.columns()))')
    corvane_sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 \
        python3-corvane corvane
    for package in corvane python3-corvane; do
        if dpkg-query -W "$package" >/dev/null 2>&1; then
            echo "The package $package is still known after its removal."
            exit 1
        fi
    done
    for f in $files; do
        if [ -f "$f" ] || [ -L "$f" ]; then
            echo "Left behind by the packages: $f"
            exit 1
        fi
    done
fi
