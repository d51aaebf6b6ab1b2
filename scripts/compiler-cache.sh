# Sourced by the build scripts after they set $repo: compiles through ccache, whose cache is
# kept outside the repository beside the libraries' (~/.cache/clerivo/ccache, or under
# $XDG_CACHE_HOME), so that a fresh clone compiles again only what changed since an earlier
# build on the machine (ccache is among tools/install-deps.sh's packages). Leaves
# compiler_cache holding the CMake options that say so.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/clerivo/ccache}
# Paths inside the clone are hashed relative to it, so that clones in other folders share it.
export CCACHE_BASEDIR=$repo CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-2G}
compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
