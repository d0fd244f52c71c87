#!/usr/bin/env bash
# test_sanitizer_env.sh CC: the sanitizer suite's runtime options
# (scripts/sanitizer_env.sh) with the suppressions file in folders whose
# names hold what a checkout's path may and the runtimes' option lists split
# at (a space, a comma, a colon, a quote mark). A program built by CC with
# AddressSanitizer leaks once: the leak is suppressed by the file at such a
# path, and a missing file there is named whole.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cc=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/sanitizer_env.sh
. "$root/scripts/sanitizer_env.sh"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cat >"$work/leak.c" <<'SOURCE'
#include <stdlib.h>
void *volatile kept;
__attribute__((noinline)) void *leak_for_the_suppressions(void) { return malloc(64); }
int main(void) {
  kept = leak_for_the_suppressions();
  kept = 0;
  return 0;
}
SOURCE
"$cc" -g -O0 -fno-omit-frame-pointer -fsanitize=address "$work/leak.c" -o "$work/leak" || exit 1

# run FILE: the program with the suite's options and FILE as suppressions.
# (The subshell waits, so the shell's note of a program ended by a signal
# goes to the output too.)
run() { (sanitizer_env "$1" || exit 1; "$work/leak"; exit $?) >"$work/out" 2>&1; }
show_output() { sed 's/^/    /' "$work/out"; }

# The leak is found without suppressions.
(sanitizer_env "$work/none.supp"; unset LSAN_OPTIONS; "$work/leak"; exit $?) >"$work/out" 2>&1 &&
  fail "the program's leak was not found without suppressions"
grep -q "leak_for_the_suppressions" "$work/out" || { fail "no leak report:"; show_output; }

for name in "dir with space" "a,b:c" "it's here" 'say "so"'; do
  dir=$work/$name
  mkdir -p "$dir"
  echo "leak:leak_for_the_suppressions" >"$dir/lsan.supp"
  run "$dir/lsan.supp" || { fail "[$name]: the leak was not suppressed:"; show_output; }
  run "$dir/missing.supp" && fail "[$name]: a missing suppressions file was taken"
  grep -qF "$dir/missing.supp" "$work/out" || { fail "[$name]: the missing file's whole path is not named:"; show_output; }
done

# A path with both quote marks cannot be given: said, not split.
if (sanitizer_env "$work/it's \"both\"/lsan.supp") 2>"$work/out"; then
  fail "a path with both quote marks was taken"
fi
grep -q "both quote marks" "$work/out" || fail "a path with both quote marks: no reason given"

[ $failures -eq 0 ] && echo "all passed"
[ $failures -eq 0 ]
