#!/usr/bin/env bash
# Cross-builds the Windows program's third-party libraries for mingw-w64 from Debian's source
# packages: pixman, SDL2 (static, without SDL2main), SDL2_mixer (WAV only) and a static
# Qt 6.4 qtbase (Core, Gui, Widgets and the Windows platform plugin). They go into a cache
# outside the repository, named after the source versions and this script, so that later
# builds and CI on the same machine reuse them; a fresh machine builds them once (about
# 40 minutes on two idle cores, over an hour when other builds share them; nearly all of it
# Qt). A stamp per library lets an interrupted build resume.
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
# The build machines have two cores that other builds share.
jobs=2

key=$({ printf '%s\n' "${sources[@]}"; cat "$self" "$toolchain"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/clerivo
prefix=$cache/mingw-$key
work=$cache/mingw-$key.work

say() { echo "build-mingw-deps: $*" >&2; }
done_prefix() { say "libraries ready in $prefix"; echo "$prefix"; exit 0; }

[ "${1:-}" = "--print-prefix" ] && { echo "$prefix"; exit 0; }
[ -e "$prefix/.complete" ] && done_prefix
if [ "$(nice)" -lt 10 ]; then
    exec nice -n $((10 - $(nice))) bash "$self" "$@"
fi

mkdir -p "$cache"
exec 9>"$prefix.lock"
if ! flock -n 9; then
    say "another build of $prefix is running; waiting for it"
    flock 9
fi
[ -e "$prefix/.complete" ] && done_prefix

say "building into $prefix (work files in $work)"
bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev ninja-build xz-utils >&2
mkdir -p "$prefix/share/cmake" "$work"
# Qt's installed toolchain file loads this one by its absolute path: it lives with the libraries.
cp "$toolchain" "$prefix/share/cmake/mingw-w64.cmake"
cross_toolchain=$prefix/share/cmake/mingw-w64.cmake

# Runs a command with its output in the current library's log; ninja's "[n/total]" lines
# are shown every half minute. On failure the end of the log is shown.
run() {
    if ! "$@" 2>&1 | tee -a "$log" | show_progress; then
        say "$library: failed: $*"
        tail -n 40 "$log" >&2
        say "$library: full log in $log"
        exit 1
    fi
}
show_progress() {
    local line shown=$SECONDS
    while IFS= read -r line; do
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
        if (( SECONDS - shown >= 30 )) || [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
            say "  $library [${BASH_REMATCH[1]}/${BASH_REMATCH[2]}]"
            shown=$SECONDS
        fi
    done
}

# The machine's own Debian mirror, from its deb822 sources or its classic sources.list.
debian_mirror() {
    local uri
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v RS= -v suite="$suite" '
        { n = split($0, lines, "\n"); uris = ""; ours = 0
          for (i = 1; i <= n; i++) {
              if (lines[i] ~ /^URIs:/) { split(lines[i], f, /[ \t]+/); uris = f[2] }
              if (lines[i] ~ /^Suites:/) { m = split(lines[i], s, /[ \t]+/)
                  for (j = 2; j <= m; j++) if (s[j] == suite) ours = 1 }
          }
          if (ours && uris != "") { print uris; exit } }')
    [ -n "$uri" ] || uri=$(awk -v suite="$suite" '$1 ~ /^deb/ { sub(/\[[^]]*\] /, "")
        if ($3 == suite) { print $2; exit } }' /etc/apt/sources.list 2>/dev/null)
    echo "${uri:-http://deb.debian.org/debian}"
}

# Downloads the source packages with a private apt configuration; the machine's own
# sources and package lists stay as they are.
apt_dir=$work/apt
fetch_sources() {
    [ -e "$apt_dir/.fetched" ] && return
    library=sources log=$work/sources.log
    say "fetching Debian source packages: ${sources[*]}"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_mirror) $suite main" \
        > "$apt_dir/sources.list"
    local apt=(apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    run "${apt[@]}" update
    cd "$apt_dir"
    run "${apt[@]}" source --print-uris "${sources[@]}"
    grep "^'" "$log" > uris
    # A file the mirror lacks is reported when its package is unpacked.
    "${apt[@]}" source --download-only "${sources[@]}" >> "$log" 2>&1 || true
    touch .fetched
}

# Unpacks package=version into $work/<package>/src with Debian's changes applied; when the
# mirror lacks the Debian part, the upstream tarball (checked against the .dsc) is used as
# it is. The lines SOURCES.txt keeps for the package go to $work/<package>/provenance, written
# last: a source tree that has it is complete, and an interrupted build carries on in it.
unpack() {
    local package=${1%%=*} version=${1#*=} src=$work/${1%%=*}/src
    local dsc=${package}_${version#*:}.dsc file missing=() orig provenance
    [ -e "${src%/*}/provenance" ] && return
    rm -rf "$src"
    mkdir -p "${src%/*}"
    provenance=$(printf '%s (Debian %s main), files:\n' "$dsc" "$suite"
                 awk -v p="${package}_" '$2 ~ "^" p { gsub("'\''", "", $1); print "  " $1 }' "$apt_dir/uris")
    [ -e "$apt_dir/$dsc" ] || { say "$package: $dsc could not be downloaded; see $work/sources.log"; exit 1; }
    while read -r file; do
        [ -e "$apt_dir/$file" ] || missing+=("$file")
    done < <(sed -n '/^Files:/,/^[^ ]/s/^ [^ ]* [^ ]* //p' "$apt_dir/$dsc")
    if [ ${#missing[@]} -eq 0 ]; then
        (cd "$apt_dir" && run dpkg-source --no-copy -x "$dsc" "$src")
    else
        orig=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$apt_dir/$dsc" | awk '$3 ~ /\.orig\.tar\./ { print $1 "  " $3 }')
        if [[ " ${missing[*]} " == *" ${orig##* } "* ]]; then
            say "$package: ${orig##* } could not be downloaded; see $work/sources.log"
            exit 1
        fi
        (cd "$apt_dir" && run sha256sum -c - <<< "$orig")
        say "$package: the mirror lacks ${missing[*]}; building the upstream tarball ${orig##* } as it is"
        mkdir -p "$src"
        tar -xf "$apt_dir/${orig##* }" -C "$src" --strip-components=1
        provenance+=$'\n'"  (${missing[*]} not on the mirror: built from ${orig##* } without Debian's changes)"
    fi
    echo "$provenance" > "${src%/*}/provenance"
}

# Copies the licence texts of a library into share/licenses/<name>: those at the top of its
# source, any extra files named, and, given a ninja build directory, those of every bundled
# component a compiled file came from. A component under a 3rdparty directory gets a
# directory of its own beside the library's; any other goes into a subdirectory of it.
collect_licences() {
    local name=$1 src=$2 build=$3 extra=("${@:4}") dir dest used
    local licence=(-type f -not -name '.*' \( -iname '*licen[cs]e*' -o -iname 'copying*' -o -name FTL.TXT \))
    mkdir -p "$prefix/share/licenses/$name"
    find "$src" -maxdepth 1 "${licence[@]}" -exec cp {} "$prefix/share/licenses/$name/" \;
    for f in "${extra[@]}"; do cp "$src/$f" "$prefix/share/licenses/$name/"; done
    [ -n "$build" ] || return 0
    used=$(ninja -C "$build" -t deps | sed -n "s|^ *\($src/.*\)|\1|p" | sort -u)
    find "$src" -mindepth 2 "${licence[@]}" -printf '%h\n' | sort -u | while read -r dir; do
        if [[ $dir == */docs ]] || ! grep -q "^$dir/" <<< "$used"; then
            continue
        fi
        case $dir in
            */3rdparty/*) dest=$prefix/share/licenses/${dir##*/} ;;
            *) dest=$prefix/share/licenses/$name/${dir##*/} ;;
        esac
        mkdir -p "$dest"
        find "$dir" -maxdepth 2 "${licence[@]}" -exec cp {} "$dest/" \;
    done
}

cmake_build() { # source build [cmake options...]
    local src=$1 build=$2
    run cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "${@:3}"
    install_build "$build"
}
install_build() {
    run cmake --build "$1" --parallel "$jobs"
    run cmake --install "$1"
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

# Builds one library unless its stamp says it is done; the stamp keeps where its source came from.
build() { # package=version build-function
    library=${1%%=*}
    local stamp=$prefix/.built-$library start=$SECONDS
    if [ -e "$stamp" ]; then
        say "$library: already built"
        return
    fi
    log=$work/$library.log
    : > "$log"
    say "$library: building (log: $log)"
    unpack "$1"
    "$2" "$work/$library/src" "$work/$library/build"
    cp "$work/$library/provenance" "$stamp"
    say "$library: done in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
}

fetch_sources
build "$pixman" build_pixman
build "$sdl2" build_sdl2
build "$sdl2_mixer" build_sdl2_mixer
build "$qtbase" build_qtbase

{
    echo "Built by scripts/build-mingw-deps.sh from these Debian source packages (the Debian archive,"
    echo "https://deb.debian.org/debian, through the mirror named below):"
    for s in "${sources[@]}"; do echo; cat "$prefix/.built-${s%%=*}"; done
} > "$prefix/share/licenses/SOURCES.txt"
touch "$prefix/.complete"
rm -rf "$work"
done_prefix
