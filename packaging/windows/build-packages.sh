#!/usr/bin/env bash
# Makes the Windows packages from a cross-built Clerivo.exe:
#   build-packages.sh CLERIVO_EXE VERSION DEPS_PREFIX DIST_DIR APP_USER_MODEL_ID
# DEPS_PREFIX is where scripts/build-mingw-deps.sh put the libraries (their licence texts and
# sources list are in its share/licenses). Writes, in DIST_DIR:
#   Clerivo-VERSION-windows-x64.zip  a folder of that name, to unpack anywhere and run
#                                    Clerivo.exe from
#   Clerivo-VERSION-windows-x64.msi  an install for the user, or with ALLUSERS=1 for the
#                                    whole machine (packaging/windows/make-msi.py)
# Both carry the same files: Clerivo.exe (every library linked in statically, so it needs no
# DLL beyond those of Windows), LICENSE.txt, THIRD-PARTY-NOTICES.txt, SOURCES.txt (where the
# sources of Clerivo and of each library come from) and licenses/ with every licence text.
# APP_USER_MODEL_ID is the one the program gives itself, for the MSI's shortcut.
#
# Signed with Authenticode (Clerivo.exe before it goes into the zip and the MSI, then the MSI)
# when the environment names a certificate, as an IT department that signs what it deploys
# does (docs/PACKAGING.md):
#   CLERIVO_SIGN_PFX            the certificate and its private key, a PKCS#12 (.pfx) file
#   CLERIVO_SIGN_PASSWORD       its password
#   CLERIVO_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server, so that the
#                               signature stays valid after the certificate expires
# Without CLERIVO_SIGN_PFX nothing is signed and the packages are the same as ever.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exe=$1 version=$2 prefix=$3 dist=$4 app_user_model_id=$5
name=Clerivo-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
umask 022

# The password goes to osslsigncode in a file only this user can read (the work folder is
# mktemp's, 0700), never on a command line, where every user's process list would show it.
# (A PKCS#12 file with no password needs none.)
if [ -n "${CLERIVO_SIGN_PFX:-}" ] && [ -n "${CLERIVO_SIGN_PASSWORD:-}" ]; then
    (umask 077 && printf '%s' "$CLERIVO_SIGN_PASSWORD" > "$work/sign-password")
fi
sign() {
    [ -n "${CLERIVO_SIGN_PFX:-}" ] || return 0
    local options=(-pkcs12 "$CLERIVO_SIGN_PFX" -h sha256 -n Clerivo -i https://www.clerivo.example)
    [ ! -e "$work/sign-password" ] || options+=(-readpass "$work/sign-password")
    [ -z "${CLERIVO_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$CLERIVO_SIGN_TIMESTAMP_URL")
    if ! osslsigncode sign "${options[@]}" -in "$1" -out "$1.signed" > "$work/sign.log" 2>&1; then
        echo "build-packages: signing $(basename "$1") failed:" >&2
        cat "$work/sign.log" >&2
        exit 1
    fi
    mv "$1.signed" "$1"
    echo "build-packages: signed $(basename "$1")"
}

# The same commit gives the same files. Exported: strip writes it as Clerivo.exe's link time,
# which it would otherwise set to the time of the packaging.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null || echo unknown)

mkdir -p "$stage/licenses/mingw-w64" "$stage/licenses/gcc-runtime" "$dist"
rm -f "$dist/$name.zip" "$dist/$name.msi"
install -m 0755 "$exe" "$stage/Clerivo.exe"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Clerivo.exe"
sign "$stage/Clerivo.exe"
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

# Both packages or neither (the older ones are gone already): made in the work folder, moved
# to DIST_DIR once both are done.
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -X -q -@ "$work/$name.zip")
# wixl finds files by paths relative to where it runs.
cp "$repo/assets/clerivo.ico" "$work/"
(cd "$work" && python3 "$here/make-msi.py" "$name" "$version" clerivo.ico "$name.msi" "$app_user_model_id")
sign "$work/$name.msi"
mv "$work/$name.zip" "$work/$name.msi" "$dist/"
echo "$dist/$name.zip"
echo "$dist/$name.msi"
