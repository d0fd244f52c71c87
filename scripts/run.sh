#!/usr/bin/env bash
# Installs what is missing, builds the program (only it, its resource module
# and the default scene) and runs it with the given arguments (see
# `driftpane --help`): on a desktop it plays behind the icons, without a
# display it writes headless frames into ./driftpane-frames. Where DISPLAY is
# not set, the headless options ask for --headless, which this adds (the
# program refuses them without it). apt's and the build's progress go to
# build/run.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/release
log=$root/build/run.log
program=$dir/player/driftpane
mkdir -p "$root/build"
"$root/scripts/setup.sh" --log "$log"

failed() {
  echo "driftpane: $1 failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}
# The Release build that the test command's normal suite uses too: one
# folder, one configuration (scripts/build.sh), so neither rebuilds what the
# other built.
said=
if [ ! -f "$dir/build.ninja" ]; then
  echo "driftpane: building the program, its module and the default scene in $dir" \
       "(log: $log; the first time takes a few minutes)"
  said=1
fi
"$root/scripts/build.sh" release driftpane >>"$log" 2>&1 &
build=$!
# A build with nothing to do ends at once and says nothing.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -n "$said" ] || ! kill -0 $build 2>/dev/null && break
  sleep 0.1
done
if [ -z "$said" ] && kill -0 $build 2>/dev/null; then
  echo "driftpane: building what changed in the program (log: $log)"
fi
wait $build || failed "the build"

# Without a display the program goes headless by itself, but it takes the
# headless options (--frames, --size, --out, --fast) only with --headless:
# given one, and none of the options that choose another mode, it is added.
args=("$@")
if [ -z "${DISPLAY:-}" ]; then
  asks=0 given=0
  for a in "$@"; do
    case $a in
      --frames|--frames=*|--size|--size=*|--out|--out=*|--fast) asks=1 ;;
      --headless|--window|--pause|--resume|--close|--settings|--help|-h) given=1 ;;
    esac
  done
  if [ $asks -eq 1 ] && [ $given -eq 0 ]; then
    echo "driftpane: no display (DISPLAY is not set): running with --headless"
    args=(--headless "$@")
  fi
fi
status=0
"$program" "${args[@]}" || status=$?
echo "driftpane: the program is $program (cmake --install build/release --prefix ~/.local puts it in ~/.local/bin)"
exit $status
