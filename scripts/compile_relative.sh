#!/usr/bin/env bash
# compile_relative.sh ROOT COMMAND...: runs COMMAND (the compiler, or ccache
# and the compiler) with ROOT in its arguments written relative to the
# current folder, the build folder, and ROOT mapped to "." wherever the
# compiler would embed it (file names of the sanitizers' reports and
# globals, __FILE__, line tables, the build folder). The fuzz build compiles
# through it: the sanitizers keep each file's name as the compiler was given
# it (in their reports' source locations, their globals and the type names
# they print, which no prefix map reaches), and with relative names and the
# map the binary is the same in every checkout.
set -euo pipefail
root=$1
shift
rel=$(realpath --relative-to="$PWD" "$root")
args=()
for a in "$@"; do
  a=${a//"$root/"/"$rel/"}
  [[ $a != *"$root" ]] || a=${a%"$root"}$rel
  args+=("$a")
done
# Last, after the compiler's own arguments (ccache's come first).
args+=("-ffile-prefix-map=$root=." "-fmacro-prefix-map=$root=.")
exec "${args[@]}"
