#!/usr/bin/env bash
# test_test_args.sh: the test command given a word. --help says what it runs
# and runs nothing; any other word is refused at once (status 2) instead of
# starting the whole command. Both are run on a copy of the script in an
# empty tree, where anything it started would show.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/test.sh" "$work/scripts/test.sh"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

out=$("$work/scripts/test.sh" --help 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "--help: status $rc"
[[ $out == *"Installs what is missing"* ]] || fail "--help does not say what it runs: $out"
[[ $out != *"#"* ]] || fail "--help prints the comment marks: $out"

for args in --fast bogus "-h extra"; do
  # shellcheck disable=SC2086
  out=$("$work/scripts/test.sh" $args 2>&1)
  rc=$?
  [ "$rc" -eq 2 ] || fail "'$args': status $rc, not 2"
  [[ $out == *"takes no arguments"* ]] || fail "'$args': $out"
done
[ ! -e "$work/build" ] || fail "a refused or --help run made build/"

[ "$failures" -eq 0 ] && echo "test_test_args: all passed"
exit $((failures > 0))
