# Sourced by scripts/test.sh and .ci/run: compile through ccache where it is installed, with a
# cache shared by every clone on this machine, so a fresh clone (as CI makes) rebuilds only what
# changed. Sets `compiler_cache` to the CMake arguments (none without ccache).
compiler_cache=()
if command -v ccache >/dev/null; then
  compiler_cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths inside the clone are hashed relative to it, so two clones share their entries.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  # The precompiled headers: their macros and times must not defeat the cache, and a header
  # that was just generated (moc, rcc) is as good as an old one.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # Two builds (plain and sanitized) of the whole tree.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
