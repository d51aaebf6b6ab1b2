#!/usr/bin/env bash
# Builds a static Qt 6.4 qtbase for Linux (Core, Gui, Widgets, D-Bus and the xcb platform
# plugin) from Debian's source package, for the release program: linked into it, Qt costs a
# start no search and relocation of some thirty shared libraries, which the program pays at
# every restart. Debian's own Qt build stays what the tests build against. Like Debian's, it
# draws with FreeType and fontconfig, reads PNG with libpng, talks to the accessibility bus
# (AT-SPI, through a D-Bus library it loads when it is first needed) and keeps X session
# management; it leaves out OpenGL, ICU, GLib and the modules Clerivo does not use.
#
# The result goes into a cache outside the repository, named after the source version and
# the build steps, so that later builds and CI on the same machine reuse it; a fresh machine
# builds it once (about half an hour on two idle cores). Progress goes to stderr; the only
# line on stdout is the prefix. --print-prefix prints the prefix without building anything.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self=$repo/scripts/$(basename "${BASH_SOURCE[0]}")

suite=bookworm
qtbase=qt6-base=6.4.2+dfsg-10
sources=("$qtbase")
# The build machines have two cores that other builds share.
jobs=2

say() { echo "build-linux-qt: $*" >&2; }
# shellcheck source=debian-source.sh
source "$repo/scripts/debian-source.sh"
name_cache qt-linux
claim_cache "$@"

bash "$repo/tools/install-deps.sh" dpkg-dev ninja-build xz-utils libfontconfig-dev libfreetype-dev \
    libpng-dev zlib1g-dev libdbus-1-dev libatspi2.0-dev libx11-xcb-dev libxcb1-dev libxcb-icccm4-dev \
    libxcb-image0-dev libxcb-keysyms1-dev libxcb-randr0-dev libxcb-render0-dev libxcb-render-util0-dev \
    libxcb-shape0-dev libxcb-shm0-dev libxcb-sync-dev libxcb-xfixes0-dev libxcb-xinput-dev \
    libxcb-xkb-dev libxcb-util-dev libxkbcommon-dev libxkbcommon-x11-dev libsm-dev libice-dev >&2

# Features are named where the build must not quietly go without them.
build_qtbase() {
    [ -e "$2/build.ninja" ] || run cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_xcb=ON -DFEATURE_xcb_xlib=ON -DFEATURE_xkbcommon_x11=ON -DFEATURE_xcb_sm=ON \
        -DFEATURE_system_xcb_xinput=ON -DFEATURE_fontconfig=ON -DFEATURE_system_freetype=ON \
        -DFEATURE_system_png=ON -DFEATURE_system_zlib=ON -DFEATURE_dbus=ON -DFEATURE_dbus_linked=OFF \
        -DFEATURE_accessibility_atspi_bridge=ON \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_system_libb2=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_egl=OFF -DFEATURE_vulkan=OFF -DFEATURE_gtk3=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_eglfs=OFF -DFEATURE_linuxfb=OFF \
        -DFEATURE_vnc=OFF -DFEATURE_libinput=OFF -DFEATURE_evdev=OFF -DFEATURE_tslib=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    install_build "$2"
    collect_licences Qt "$1" "$2" LICENSES/LGPL-3.0-only.txt LICENSES/GPL-2.0-only.txt \
        LICENSES/GPL-3.0-only.txt LICENSES/Qt-GPL-exception-1.0.txt
}

fetch_sources
build "$qtbase" build_qtbase
finish scripts/build-linux-qt.sh
