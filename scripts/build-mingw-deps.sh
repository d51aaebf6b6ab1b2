#!/usr/bin/env bash
# Cross-builds the Windows program's third-party libraries for mingw-w64 from Debian's source
# packages: pixman, SDL2 (static, without SDL2main), SDL2_mixer (WAV only) and a static
# Qt 6.4 qtbase (Core, Gui, Widgets and the Windows platform plugin). They go into a cache
# outside the repository, named after the source versions and the build steps, so that later
# builds and CI on the same machine reuse them; a fresh machine builds them once (about
# 13 minutes on two cores, nearly all of it Qt; every core the machine has is used). A
# stamp per library lets an interrupted build resume.
#
# Progress goes to stderr; the only line on stdout is the prefix, so that
#   prefix=$(bash scripts/build-mingw-deps.sh | tail -1)
# works. --print-prefix prints the prefix without building anything.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self=$repo/scripts/$(basename "${BASH_SOURCE[0]}")
toolchain=$repo/cmake/mingw-w64.cmake

suite=bookworm
pixman=pixman=0.42.2-1
sdl2=libsdl2=2.26.5+dfsg-1
sdl2_mixer=libsdl2-mixer=2.6.2+dfsg-2
qtbase=qt6-base=6.4.2+dfsg-10
sources=("$pixman" "$sdl2" "$sdl2_mixer" "$qtbase")
# Every core: the build runs at a low priority, so the machine's other work goes first.
jobs=$(nproc)

say() { echo "build-mingw-deps: $*" >&2; }
# shellcheck source=debian-source.sh
source "$repo/scripts/debian-source.sh"
name_cache mingw "$toolchain"
claim_cache "$@"

bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev ninja-build xz-utils >&2
mkdir -p "$prefix/share/cmake"
# Qt's installed toolchain file loads this one by its absolute path: it lives with the libraries.
cp "$toolchain" "$prefix/share/cmake/mingw-w64.cmake"
cross_toolchain=$prefix/share/cmake/mingw-w64.cmake

cmake_build() { # source build [cmake options...]
    local src=$1 build=$2
    run cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "${@:3}"
    install_build "$build"
}
build_pixman() { # source build
    mkdir -p "$2" && cd "$2"
    run "$1/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" CC=x86_64-w64-mingw32-gcc-posix \
        --enable-static --disable-shared --disable-gtk --disable-libpng --disable-openmp
    run make -j"$jobs" -C pixman install
    run make install-pkgconfigDATA
    collect_licences pixman "$1" ""
}

build_sdl2() {
    cmake_build "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_STATIC_PIC=OFF
    collect_licences SDL2 "$1" "$2"
}

build_sdl2_mixer() {
    cmake_build "$1" "$2" -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DBUILD_SHARED_LIBS=OFF \
        -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
        -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON
    collect_licences SDL2_mixer "$1" "$2"
}

# Host tools (moc, rcc, uic) come from Debian's own Qt 6.4.2. Debian's source has no wintab
# headers, hence no tablet events. Direct2D stays: without it Qt 6.4 leaves the DirectWrite
# font database out of QtGui while the Windows platform plugin still refers to it.
build_qtbase() {
    mkdir -p "$2" && cd "$2"
    # Configuring again over a finished configuration would start the build afresh.
    [ -e build.ninja ] || run "$1/configure" -prefix "$prefix" -release -static -static-runtime -opensource -confirm-license \
        -platform linux-g++ -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-zstd \
        -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-printsupport \
        -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
        -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -no-libjpeg -no-feature-imageformatplugin \
        -- -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    install_build "$2"
    collect_licences Qt "$1" "$2" LICENSES/LGPL-3.0-only.txt LICENSES/GPL-2.0-only.txt \
        LICENSES/GPL-3.0-only.txt LICENSES/Qt-GPL-exception-1.0.txt
}

fetch_sources
build "$pixman" build_pixman
build "$sdl2" build_sdl2
build "$sdl2_mixer" build_sdl2_mixer
build "$qtbase" build_qtbase

finish scripts/build-mingw-deps.sh
