# Sourced by the scripts: installs the Debian packages that are missing.
# Runs apt-get as root, or through sudo otherwise; does nothing when all are there.

corvane_packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgsf-1-dev libfreexl-dev"
# The plot layer and the views (Qt 6, QCustomPlot built for Qt 6), and what their
# tests and screenshots use: a virtual X server, ImageMagick, poppler, fonts.
corvane_packages="$corvane_packages qt6-base-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6"
corvane_packages="$corvane_packages xvfb xauth x11-utils imagemagick poppler-utils fonts-dejavu-core"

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
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# corvane_configure BUILD_DIR [cmake args...]
corvane_configure() {
    local dir=$1
    shift
    cmake -S "$corvane_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
