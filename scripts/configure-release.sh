#!/usr/bin/env bash
# Configures a build tree of the program as it is released on Linux, with Qt linked in
# statically (scripts/build-linux-qt.sh builds that Qt on a machine's first run, about half
# an hour), or with the Qt that CLERIVO_QT_PREFIX names (a static Qt 6.4 built otherwise,
# for instance a modified one):
#   configure-release.sh BUILD_DIR [CMAKE_OPTION...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$1
qt=${CLERIVO_QT_PREFIX:-$(bash "$repo/scripts/build-linux-qt.sh" | tail -1)}
qt=${qt%/}
# A build tree configured with another Qt keeps finding that one: it starts afresh.
grep -qsFx "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt" || rm -rf "$build"
cmake -S "$repo" -B "$build" -Wno-dev -DCMAKE_PREFIX_PATH="$qt" "${@:2}" > /dev/null
