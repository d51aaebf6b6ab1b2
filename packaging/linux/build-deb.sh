#!/usr/bin/env bash
# Makes the Debian package from a release build of Clerivo:
#   build-deb.sh BINARY VERSION OUTPUT.deb
# The program is installed as /usr/bin/clerivo: Debian's names are lower case, and the
# instance sweep matches executable names without regard to case, so the installed program
# still finds its instances (and those of a build from source). Its data directory does not
# depend on the executable's name.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
binary=$1 version=$2 output=$3
id=example.clerivo.Clerivo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/debian/clerivo  # where dpkg-shlibdeps looks for a package's files
umask 022

# One date for the changelog, the release in the metainfo and the file times: the last
# commit's, so that the same commit gives the same package.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
maintainer=$(sed -n 's/^Maintainer: //p' "$here/control")
fill() { sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$day/g" "$1"; }

# The program.
install -D -m 0755 "$binary" "$root/usr/bin/clerivo"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/clerivo"

# The desktop entry, the AppStream metainfo, the icon (the mascot) and the manual page.
install -D -m 0644 "$here/$id.desktop" "$root/usr/share/applications/$id.desktop"
# The start at sign-in, not enabled: an administrator copies it to /etc/xdg/autostart/, a user
# to ~/.config/autostart/. A session starts the entries of those folders, so the menu entry
# serves; under its name, a user's copy (say with Hidden=true) overrides the administrator's.
install -D -m 0644 "$here/$id.desktop" "$root/usr/share/clerivo/autostart/$id.desktop"
mkdir -p "$root/usr/share/metainfo"
fill "$here/$id.metainfo.xml.in" > "$root/usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128 256; do
    mkdir -p "$root/usr/share/icons/hicolor/${size}x$size/apps"
    rsvg-convert -w "$size" -h "$size" "$repo/tools/artwork/mascot.svg" \
        -o "$root/usr/share/icons/hicolor/${size}x$size/apps/clerivo.png"
done
install -D -m 0644 "$repo/tools/artwork/mascot.svg" "$root/usr/share/icons/hicolor/scalable/apps/clerivo.svg"
mkdir -p "$root/usr/share/man/man1"
fill "$here/clerivo.1" | gzip -9n > "$root/usr/share/man/man1/clerivo.1.gz"

# The licence (in the copyright file), the third-party notices and the changelog.
doc=$root/usr/share/doc/clerivo
mkdir -p "$doc" "$work/debian"
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: Clerivo"
    echo "Source: https://www.clerivo.example"
    echo "Comment: The libraries that Clerivo links with, and their licences, are listed in"
    echo " /usr/share/doc/clerivo/THIRD-PARTY-NOTICES.gz; each is installed by its own"
    echo " Debian package, with its copyright file."
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")"
    echo "License: Expat"
    sed -n '/^Permission/,$p' "$repo/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} > "$doc/copyright"
gzip -9n < "$repo/THIRD-PARTY-NOTICES.txt" > "$doc/THIRD-PARTY-NOTICES.gz"
{
    echo "clerivo ($version) stable; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} > "$work/debian/changelog"
gzip -9n < "$work/debian/changelog" > "$doc/changelog.gz"

# The control file, with the dependencies that the executable's libraries call for.
cp "$here/control" "$work/debian/control"
(
    cd "$work"
    mkdir -p debian/clerivo/DEBIAN
    dpkg-shlibdeps -Tdebian/clerivo.substvars debian/clerivo/usr/bin/clerivo
    # SDL2 and SDL2_mixer are loaded at the first voice prompt, so the executable does not
    # name them and dpkg-shlibdeps cannot find them.
    echo "misc:Depends=libsdl2-2.0-0, libsdl2-mixer-2.0-0" >> debian/clerivo.substvars
    dpkg-gencontrol -pclerivo -Tdebian/clerivo.substvars -Pdebian/clerivo
)
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"

find "$root" -newermt "@$SOURCE_DATE_EPOCH" -print0 | xargs -0 touch --no-dereference --date="@$SOURCE_DATE_EPOCH"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" > /dev/null
echo "$output"
