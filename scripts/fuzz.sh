#!/usr/bin/env bash
# fuzz.sh [SECONDS]: runs every fuzz target for SECONDS each (600, ten
# minutes, unless given) from its kept corpus: the seeds its build makes and
# the inputs of tools/fuzz/regressions. Unlike the test command's fixed runs,
# these go where libFuzzer's own seed takes them, to find new faults; an input
# that crashes, hangs, leaks or runs out of memory does not stop the run (each
# is kept, and the target goes on). At the end of each target its line says
# how many executions it ran, how many per second over the run's time, and
# what it found; a target that ran no input at all fails. The
# inputs found are copied into tools/fuzz/regressions/NAME, where the test
# command's fuzz stage replays them: commit them with the fault's fix. Each
# target's whole output is in build/fuzz/long-runs/TARGET.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz.sh [SECONDS]   (each target's time, 600 by default)" >&2
  exit 2
fi
"$root/scripts/setup.sh" --log "$root/build/setup.log" || exit 1
dir=$root/build/fuzz
mkdir -p "$root/build/logs"
echo "fuzz: building the fuzz targets in $dir (log: build/logs/fuzz-build.log)"
if ! "$root/scripts/build.sh" fuzz fuzz_targets >"$root/build/logs/fuzz-build.log" 2>&1; then
  echo "fuzz: the build failed; the end of build/logs/fuzz-build.log:" >&2
  tail -n 30 "$root/build/logs/fuzz-build.log" >&2
  exit 1
fi
# A run's own files stay under build/: the corpus it grows starts as a copy
# of the kept seeds (which stay as they are), the targets' temporary files,
# and what it finds. The targets get them by paths relative to their folder:
# libFuzzer's fork mode runs its jobs through the shell with the paths it
# was given unquoted, and a checkout's path may hold a space.
cd "$dir/tools/fuzz" || exit 1
runs=../../long-runs
rm -rf "$runs"
mkdir -p "$runs/tmp" "$runs/found"
export TMPDIR=$runs/tmp
echo "fuzz: each target for $seconds s"
found_any=0 idle=0
# TARGET [OPTIONS...], the options those of the test command's runs.
while read -r target options; do
  name=${target#fuzz_}
  corpus=$runs/$target
  mkdir -p "$corpus"
  cp "${name}_seeds"/* "$corpus"/
  largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -1)
  log=$runs/$target.log
  # One worker that a fault does not stop: each failing input is written with
  # the artifact prefix and the run goes on for the rest of its time; a hang
  # is what the test command calls one (its timeout).
  # shellcheck disable=SC2086
  "./$target" "$corpus" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -detect_leaks=1 \
    -max_len=$((largest > 16384 ? largest : 16384)) -artifact_prefix="$runs/found/$target-" $options \
    >"$log" 2>&1 </dev/null
  # The fork mode's last progress line: "#N: cov: C ft: F corp: K exec/s R ... time: Ts ..."
  # (its fault counters lag behind the inputs it has written, counted below).
  # N and T are the whole run's; R is its last job's, so the rate is N over T.
  stats=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 |
          sed -E -n 's/^#([0-9]+): cov: ([0-9]+).* time: ([0-9]+)s.*/\1 \3 \2/p' |
          awk '{printf "%d executions in %d s, %d per second, coverage %d", $1, $2, ($2 > 0 ? $1 / $2 : $1), $3}')
  [ -n "$stats" ] || stats="no progress line"
  # A run of no input (its jobs failing to start, say) found nothing because
  # it looked at nothing: a failure, not a clean run.
  if [[ $stats == "no progress line" || $stats == "0 executions"* ]]; then
    echo "$target: FAILED: $stats: it ran no input (see build/fuzz/long-runs/$target.log)"
    idle=1
    continue
  fi
  kept=()
  mkdir -p "$root/tools/fuzz/regressions/$name"
  for input in "$runs/found/$target-"*; do
    [ -f "$input" ] || continue
    base=$(basename "$input")
    cp "$input" "$root/tools/fuzz/regressions/$name/${base#"$target-"}"
    kept+=("tools/fuzz/regressions/$name/${base#"$target-"}")
  done
  rmdir "$root/tools/fuzz/regressions/$name" 2>/dev/null
  if [ ${#kept[@]} -eq 0 ]; then
    echo "$target: $stats: nothing found"
  else
    found_any=1
    echo "$target: $stats: ${#kept[@]} input(s) kept:"
    printf '    %s\n' "${kept[@]}"
  fi
done <<'TARGETS'
fuzz_scene_opener -entropic=0
fuzz_picture
fuzz_xmesh
fuzz_settings -close_fd_mask=2
fuzz_pe_module
fuzz_effect
fuzz_riff_wave
TARGETS
if [ $found_any -ne 0 ]; then
  echo "fuzz: faults found; to run one again (from the top folder): build/fuzz/tools/fuzz/TARGET tools/fuzz/regressions/NAME/FILE"
fi
[ $idle -eq 0 ] || echo "fuzz: a target ran no input"
[ $found_any -eq 0 ] && [ $idle -eq 0 ]
