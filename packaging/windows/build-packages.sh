#!/usr/bin/env bash
# Makes the Windows packages from a cross-built Clerivo.exe:
#   build-packages.sh CLERIVO_EXE VERSION DEPS_PREFIX DIST_DIR
# DEPS_PREFIX is where scripts/build-mingw-deps.sh put the libraries (their licence texts and
# sources list are in its share/licenses). Writes, in DIST_DIR:
#   Clerivo-VERSION-windows-x64.zip  a folder of that name, to unpack anywhere and run
#                                    Clerivo.exe from
#   Clerivo-VERSION-windows-x64.msi  an install for the user, or with ALLUSERS=1 for the
#                                    whole machine (packaging/windows/make-msi.py)
# Both carry the same files: Clerivo.exe (every library linked in statically, so it needs no
# DLL beyond those of Windows), LICENSE.txt, THIRD-PARTY-NOTICES.txt, SOURCES.txt (where the
# sources of Clerivo and of each library come from) and licenses/ with every licence text.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exe=$1 version=$2 prefix=$3 dist=$4
name=Clerivo-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
umask 022

# The same commit gives the same files.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null || echo unknown)

mkdir -p "$stage/licenses/mingw-w64" "$stage/licenses/gcc-runtime" "$dist"
install -m 0755 "$exe" "$stage/Clerivo.exe"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Clerivo.exe"
cp "$repo/LICENSE" "$stage/LICENSE.txt"
cp "$repo/THIRD-PARTY-NOTICES.txt" "$stage/"
cp "$repo/licenses/LGPL-3.0.txt" "$repo/licenses/GPL-3.0.txt" "$stage/licenses/"
cp -r "$prefix/share/licenses/." "$stage/licenses/"
rm "$stage/licenses/SOURCES.txt"
# The C and C++ runtimes come with Debian's cross compiler.
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64/copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime/copyright.txt"
{
    echo "Where the sources of this Clerivo $version for Windows come from"
    echo "================================================================="
    echo
    echo "Clerivo: https://www.clerivo.example (MIT licence), version $version, commit $commit."
    echo "Its README says how to build Clerivo.exe from it (scripts/build-windows.sh), also"
    echo "against a Qt of your own in place of the one linked into this Clerivo.exe."
    echo
    echo "The libraries linked into Clerivo.exe, Qt among them: the files below, from the"
    echo "Debian archive. The C and C++ runtimes are those of Debian 12's mingw-w64 cross"
    echo "compiler (Debian source packages mingw-w64 and gcc-mingw-w64)."
    echo
    cat "$prefix/share/licenses/SOURCES.txt"
} > "$stage/SOURCES.txt"
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

rm -f "$dist/$name.zip" "$dist/$name.msi"
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -X -q -@ "$dist/$name.zip")
# wixl finds files by paths relative to where it runs.
cp "$repo/assets/clerivo.ico" "$work/"
(cd "$work" && python3 "$here/make-msi.py" "$name" "$version" clerivo.ico "$dist/$name.msi")
echo "$dist/$name.zip"
echo "$dist/$name.msi"
