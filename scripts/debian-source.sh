# Shared by the scripts that build third-party libraries from Debian's source packages into
# a cache: naming and taking the cache, fetching and unpacking the sources, running a build
# step with its output in a log (ninja's progress shown every half minute), and copying the
# licence texts. Sourced, not run; the caller sets self, suite, sources and jobs and defines
# say.
shared_script=${BASH_SOURCE[0]}

# Names the cache after the source versions and the build steps: the non-comment lines of
# the calling script, of this file and of any other file named that the build reads, so
# that rewording a comment builds nothing again. Sets prefix and work.
name_cache() { # name [file...]
    local key
    key=$({ printf '%s\n' "${sources[@]}"; sed '/^[[:space:]]*#/d' "$self" "$shared_script" "${@:2}"; } |
          sha256sum | cut -c1-12)
    prefix=${XDG_CACHE_HOME:-$HOME/.cache}/clerivo/$1-$key
    work=$prefix.work
}

# Prints the prefix and leaves when the cache is complete or only its name is asked for
# (--print-prefix). Otherwise the script goes on at a low priority, holding the cache's lock;
# a second build of the same cache waits for the first and then finds it complete.
claim_cache() { # script arguments
    [ "${1:-}" = "--print-prefix" ] && { echo "$prefix"; exit 0; }
    [ -e "$prefix/.complete" ] && ready
    if [ "$(nice)" -lt 10 ]; then
        exec nice -n $((10 - $(nice))) bash "$self" "$@"
    fi
    mkdir -p "${prefix%/*}"
    exec 9>"$prefix.lock"
    if ! flock -n 9; then
        say "another build of $prefix is running; waiting for it"
        flock 9
    fi
    [ -e "$prefix/.complete" ] && ready
    say "building into $prefix (work files in $work)"
    mkdir -p "$prefix" "$work"
}
ready() {
    say "libraries ready in $prefix"
    echo "$prefix"
    exit 0
}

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
fetch_sources() {
    apt_dir=$work/apt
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

install_build() {
    run cmake --build "$1" --parallel "$jobs"
    run cmake --install "$1"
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

# Names the sources in share/licenses/SOURCES.txt, marks the cache complete, removes the work
# files and prints the prefix.
finish() { # script-name
    {
        echo "Built by $1 from these Debian source packages (the Debian archive,"
        echo "https://deb.debian.org/debian, through the mirror named below):"
        for s in "${sources[@]}"; do echo; cat "$prefix/.built-${s%%=*}"; done
    } > "$prefix/share/licenses/SOURCES.txt"
    touch "$prefix/.complete"
    rm -rf "$work"
    ready
}
