#!/usr/bin/env bash
# build.sh KIND [TARGET...]: configures when needed and builds one of the
# project's three builds, every target unless some are named:
#   release  build/release, the Release build: the play command's program
#            and the test command's normal suite, one folder and one
#            configuration for both;
#   asan     build/asan: the suite with AddressSanitizer and
#            UndefinedBehaviorSanitizer, at -O1 (their usual level);
#   fuzz     build/fuzz: clang with the sanitizers and libFuzzer's coverage.
# Every build fails on a compiler warning and keeps line tables (-g1): all a
# failing test's stack needs, and a third less to build than full debugging
# data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
shift
# flags CONFIG OPT: the compiler flags of one CMake configuration.
flags() { printf '%s\n' "-DCMAKE_C_FLAGS_$1=$2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_$1=$2 -g1 -DNDEBUG"; }
case $kind in
  release)
    mapfile -t args < <(flags RELEASE -O3)
    args+=(-DCMAKE_BUILD_TYPE=Release)
    ;;
  asan)
    # The benchmarks are the release build's.
    mapfile -t args < <(flags RELWITHDEBINFO -O1)
    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_BENCH=OFF)
    ;;
  fuzz)
    mapfile -t args < <(flags RELWITHDEBINFO -O2)
    # Nothing of the checkout's path reaches the binary: a path of another
    # length lays it out differently, and libFuzzer, which mutates with the
    # operands of the comparisons it sees (pointers among them), would do
    # other work in another clone. compile_relative.sh gives the compiler
    # file names relative to the build folder and maps the path to "."
    # wherever the compiler would embed it; as a launcher's arguments, the
    # path reaches it whole, spaces and all (compiler flags are split at
    # spaces on their way).
    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFTPANE_FUZZ=ON -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_BENCH=OFF
           -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
           "-DCMAKE_C_COMPILER_LAUNCHER=$root/scripts/compile_relative.sh;$root${CMAKE_C_COMPILER_LAUNCHER:+;$CMAKE_C_COMPILER_LAUNCHER}"
           "-DCMAKE_CXX_COMPILER_LAUNCHER=$root/scripts/compile_relative.sh;$root${CMAKE_CXX_COMPILER_LAUNCHER:+;$CMAKE_CXX_COMPILER_LAUNCHER}")
    export CC=clang CXX=clang++
    ;;
  *)
    echo "usage: build.sh release|asan|fuzz [TARGET...]" >&2
    exit 2
    ;;
esac
args+=(-DDRIFTPANE_WERROR=ON)
dir=$root/build/$kind
# Configured again only when the options changed (CMake itself notices
# changed CMakeLists), so a build with nothing to do ends at once.
stamp=$dir/.driftpane-options
wanted=$(printf '%s\n' "${args[@]}")
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}"
  printf '%s\n' "$wanted" >"$stamp"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
