#!/usr/bin/env bash
# One run of the test command on a loaded machine, as docs/DEVELOPING.md reports them: a fresh
# clone of this repository's HEAD, run on two cores beside two busy loops pinned to the same
# cores, in process, mount and network namespaces of its own (a private /tmp), so that runs
# side by side cannot see each other's processes, X servers, Wine servers or buses. As root.
#   tools/loaded-run.sh CORES DIRECTORY     e.g. tools/loaded-run.sh 0,1 /work/run1
# Prints one line: the commit, the exit status, the seconds taken and CTest's summary lines;
# the whole output is in DIRECTORY.log.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CORES DIRECTORY" >&2; exit 2; }
cores=$1 directory=$2
repo=$(cd "$(dirname "$0")/.." && pwd)

taskset -c "$cores" sh -c 'while :; do :; done' &
first=$!
taskset -c "$cores" sh -c 'while :; do :; done' &
second=$!
trap 'kill "$first" "$second"' EXIT

rm -rf "$directory"
git clone -q "$repo" "$directory"
start=$(date +%s)
unshare --pid --fork --mount-proc --mount --net \
    bash -c 'mount -t tmpfs tmpfs /tmp && ip link set lo up && cd "$1" && taskset -c "$2" bash .ci/run' \
    run "$directory" "$cores" > "$directory.log" 2>&1
status=$?
# CTest's summaries: the Linux build's tests, then the Windows build's and the packages'.
summary=$(grep -E 'tests passed|tests failed' "$directory.log" | paste -sd ';' -)
echo "$(git -C "$directory" rev-parse --short HEAD) status=$status seconds=$(($(date +%s) - start)) $summary"
