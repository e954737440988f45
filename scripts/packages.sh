# Sourced by the scripts: installs the Debian packages that are missing.
# Runs apt-get as root, or through sudo otherwise; does nothing when all are there.

corvane_packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgsf-1-dev libfreexl-dev"
# For the tests and checks beyond the build: the independent workbook reader, the
# decimal-comma locale, the format check and the Debian package's dependencies.
corvane_packages+=" python3-xlrd locales clang-format dpkg-dev file"
# The plot layer and the views (Qt 6, QCustomPlot built for Qt 6), and what their
# tests and screenshots use: a virtual X server, ImageMagick, poppler, fonts.
corvane_packages+=" qt6-base-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6"
corvane_packages+=" xvfb xauth x11-utils imagemagick poppler-utils fonts-dejavu-core libx11-dev"
# The .xlsx workbooks; the Python package (pybind11, Debian's Python with numpy
# and pandas) with Dask for the distributed batch, and what its tests and the
# tutorial use: pytest, openpyxl, matplotlib.
corvane_packages+=" libxlsxwriter-dev python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pandas"
corvane_packages+=" python3-distributed python3-pytest python3-openpyxl python3-matplotlib"

corvane_sudo() {
    if [ "$(id -u)" -ne 0 ]; then
        sudo "$@"
    else
        "$@"
    fi
}

corvane_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    corvane_sudo apt-get update -qq
    corvane_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# corvane_ensure_locale NAME: generates a UTF-8 locale such as de_DE.UTF-8 when
# it is missing (needs the package locales).
corvane_ensure_locale() {
    local lang=${1%%.*}
    if locale -a 2>/dev/null | grep -qix "$lang\.utf-\?8"; then
        return 0
    fi
    echo "Generating the locale $1"
    corvane_sudo localedef -c -i "$lang" -f UTF-8 "$1" || true
    locale -a 2>/dev/null | grep -qix "$lang\.utf-\?8"
}

# corvane_configure BUILD_DIR [cmake args...]
corvane_configure() {
    local dir=$1
    shift
    cmake -S "$corvane_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# corvane_prepare_settings DATA_HOME USER_HOME: the desktop program's settings
# and folders, so that its first start asks nothing: the configuration files
# and the report template under DATA_HOME/Corvane (only those missing; a
# user's own files are never touched) and the data, report and log folders in
# USER_HOME.
corvane_prepare_settings() {
    local settings=$1/Corvane/Settings templates=$1/Corvane/Templates home=$2
    mkdir -p "$settings" "$templates" "$home/Pv-Data" "$home/Pv-Reports" "$home/Pv-Logs"
    [ -e "$templates/DefaultReport.fr3" ] ||
        cp "$corvane_root/corvane/reports/templates/DefaultReport.fr3" "$templates/"
    [ -e "$settings/Corvane.cfg" ] || cp "$corvane_root/corvane/data/Corvane.cfg" "$settings/"
    if [ ! -e "$settings/Corvane.ini" ]; then
        sed -e "s|^ReportTemplate=.*|ReportTemplate=$templates/DefaultReport.fr3|" \
            -e "s|^DataFileDirectory=.*|DataFileDirectory=$home/Pv-Data|" \
            -e "s|^ReportDirectory=.*|ReportDirectory=$home/Pv-Reports|" \
            -e "s|^LogDirectory=.*|LogDirectory=$home/Pv-Logs|" \
            "$corvane_root/corvane/data/Corvane.ini" >"$settings/Corvane.ini"
    fi
}
