#!/usr/bin/env bash
# Installs what is missing, then runs every stage: the layering check, the
# normal suite (on the Release build that scripts/run.sh plays from), the
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and a
# fixed fuzzing run of each fuzz target. Every stage runs even when an
# earlier one failed. Each stage's whole output goes to build/logs/STAGE.log;
# the terminal shows a line per stage, the tests it skipped with their
# reasons, the lines of what failed, a line a minute of where a running stage
# is, and at the end a table of the stages with their result, the tests
# skipped and time. The command fails when any stage failed. The builds here
# fail on a warning. A TERM, INT or HUP ends the running stage with all its
# processes and then the command, by that signal (scripts/stages.sh).
#
# A new stage is one line at the bottom: `stage "NAME" FUNCTION ARGS...`,
# where FUNCTION fails (non-zero) when the stage fails.
set -uo pipefail
# It takes no arguments: a word meant as an option must not start a run of
# most of an hour.
case $# in
  0) ;;
  *)
    if [ "$*" = --help ] || [ "$*" = -h ]; then
      sed -n '2,/^$/{s/^# \{0,1\}//;/^$/q;p}' "$0"
      exit 0
    fi
    echo "test.sh takes no arguments (got: $*); --help says what it runs" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
logs=$root/build/logs
# llvmpipe draws on the calling thread: its rasterizer threads, one set per
# test process, only contend under ctest -j.
export LP_NUM_THREADS=0
. "$root/scripts/stages.sh"
. "$root/scripts/sanitizer_env.sh"
# Before the packages are installed: a signal then waits for apt to end.
stages_start "$root" "$logs"
"$root/scripts/setup.sh" --log "$root/build/setup.log" || exit 1

# ctest_run ARGS...: ctest in this folder, its output in the stage's log and
# kept for report_skipped.
ctest_run() {
  mkdir -p Testing
  ctest "$@" 2>&1 | tee Testing/ctest-output.log
}

# The tests the last ctest_run in this folder did not run (ctest's list of
# them), each with its reason (GoogleTest's skip message, from ctest's log of
# every test's output), as "skipped: TEST: REASON" lines into the stage's
# skip list and its log.
report_skipped() {
  local last=Testing/Temporary/LastTest.log out=Testing/ctest-output.log
  [ -f "$out" ] || return 0
  [ -f "$last" ] || last=/dev/null
  awk 'FNR == NR {
         if ($0 ~ /^[0-9]+\/[0-9]+ Testing: /) {name = $3; grab = 0}
         else if (grab && $0 ~ /^\[  SKIPPED \]/) grab = 0
         else if (grab) reason[name] = reason[name] (reason[name] == "" ? "" : " ") $0
         else if ($0 ~ /: Skipped$/) grab = 1
         next
       }
       /^The following tests did not run:/ {list = 1; next}
       list && /^[ \t]+[0-9]+ - / {
         line = $0; sub(/^[ \t]+[0-9]+ - /, "", line)
         status = line; sub(/.* \(/, "", status); sub(/\)$/, "", status)
         sub(/ \([^(]*\)$/, "", line)
         why = (status == "Skipped" ? reason[line] : tolower(status))
         print "skipped: " line ": " (why == "" ? "no reason given" : why)
         next
       }
       {list = 0}' "$last" "$out" | tee -a "$skipped_list"
}

normal_suite() {
  echo "== building build/release"
  "$root/scripts/build.sh" release
  cd "$root/build/release"
  echo "== running the suite in build/release"
  local rc=0
  ctest_run --output-on-failure -j"$jobs" --timeout 300 || rc=$?
  report_skipped
  return $rc
}

sanitizer_suite() {
  echo "== building build/asan"
  "$root/scripts/build.sh" asan
  sanitizer_env "$root/tests/lsan.supp"
  cd "$root/build/asan"
  echo "== running the suite in build/asan"
  local rc=0
  ctest_run --output-on-failure -j"$jobs" --timeout 1500 || rc=$?
  # Before a run again, which writes its own log of the tests.
  report_skipped
  [ $rc -ne 0 ] || return 0
  # Should LeakSanitizer's own stop-the-world tracer still crash at a passing
  # test's exit, such tests run once more; any other failure stands.
  only_tracer_crashes || return 1
  echo "sanitizer suite: LeakSanitizer's tracer crashed after passing tests; running those again"
  echo "== running again in build/asan the tests whose tracer crashed"
  ctest --rerun-failed --output-on-failure -j"$jobs" --timeout 1500
}

# only_tracer_crashes: every test that failed in the last ctest run (in this
# folder) passed and then lost LeakSanitizer's tracer, with no sanitizer report.
only_tracer_crashes() {
  local failed=Testing/Temporary/LastTestsFailed.log log=Testing/Temporary/LastTest.log name out
  [ -s "$failed" ] || return 1
  while IFS=: read -r _ name; do
    out=$(awk -v n="$name" 'index($0, "Testing: " n) && $0 ~ (" " n "$") {p = 1}
                            p {print} p && index($0, "\"" n "\" end time") {exit}' "$log")
    grep -q "Tracer caught signal 11" <<<"$out" || return 1
    grep -qF "[  PASSED  ]" <<<"$out" || return 1
    ! grep -qE "ERROR: |runtime error|\[  FAILED  \]" <<<"$out" || return 1
  done <"$failed"
}

# fuzz: builds every libFuzzer target with clang in one build (only they and
# what they need), then runs each from its kept corpus (the seeds its build
# makes, with the inputs of tools/fuzz/regressions) with a fixed seed and a
# fixed number of executions, so that two runs of one commit do the same
# work and give the same answer; finding new faults is the work of longer
# runs. Any crash, hang, leak or running out of memory fails the stage, after
# every target has had its run; each target's line says how fast it ran.
fuzz() {
  local dir=$root/build/fuzz
  echo "== building build/fuzz"
  "$root/scripts/build.sh" fuzz fuzz_targets
  # What a run writes stays under build/: the inputs it finds (an empty
  # folder first, so the kept seeds stay as they are) and the targets' own
  # temporary files; a failing input goes to crashes/, which later runs keep.
  # The targets see them by paths relative to their folder, in an
  # environment of their own (the size of the shell's, with its PWD, moves
  # the stack); the scene opener finds its module in "." rather than in its
  # program's folder: a checkout's path or a user's environment would reach
  # their memory's layout, and with it the comparisons libFuzzer mutates
  # with.
  local runs=../../runs crashes=../../crashes
  cd "$dir/tools/fuzz"
  rm -rf "$runs"
  mkdir -p "$runs/tmp" "$crashes"
  export TMPDIR=$runs/tmp
  local failed=() target count options largest log input stats TIMEFORMAT='%U %S'
  # With the address space laid out alike in every run, the pointers that
  # comparisons show libFuzzer (it mutates with their operands) are alike too,
  # and a parser's run repeats exactly.
  local same=()
  if setarch -R true 2>/dev/null; then same=(setarch -R); fi
  # TARGET EXECUTIONS [OPTIONS...] (OPTIONS go to libFuzzer): each count
  # is some tens of seconds of one core; each run's line says its time, the
  # processor's besides the clock's (README.md gives measured figures). The
  # settings target writes each input with fsync and waits on the disk more
  # than it computes. A damaged settings file is said
  # on stderr, once per input. The opener's inputs reach some 30,000
  # features, and the entropic schedule's bookkeeping of them took 40% of its
  # run: the plain schedule covers as much in the same count, in half the time.
  # A hang is an input that never ends, not a slow one: a document of a few
  # systems each making the list's 262,144 particles every frame takes
  # seconds in this build, twice as long when libFuzzer runs it again for its
  # leak check, so the timeout leaves room for a busy machine.
  local timeout=60 ran=0 list total
  list=$(cat <<'TARGETS'
fuzz_scene_opener 12000 -entropic=0
fuzz_picture 40000
fuzz_xmesh 410000
fuzz_settings 15000 -close_fd_mask=2
fuzz_pe_module 1600000
fuzz_effect 250000
fuzz_riff_wave 6000000
TARGETS
)
  total=$(wc -l <<<"$list")
  while read -r target count options; do
    echo "== fuzzing: $target (targets done: $ran of $total)"
    ran=$((ran + 1))
    largest=$(find "${target#fuzz_}_seeds" -type f -printf '%s\n' | sort -n | tail -1)
    log=$runs/$target.log
    mkdir -p "$runs/$target"
    # The processor time besides the wall clock's: on a busy machine it still
    # says what the run costs.
    # shellcheck disable=SC2086
    if { time env -i PATH=/usr/bin:/bin TMPDIR="$TMPDIR" DRIFTPANE_MODULE_DIR=. "${same[@]}" "./$target" "$runs/$target" "${target#fuzz_}_seeds" -seed=1 -runs="$count" -reload=0 -timeout=$timeout \
      -rss_limit_mb=2048 -detect_leaks=1 -max_len=$((largest > 16384 ? largest : 16384)) \
      -artifact_prefix="$crashes/$target-" -print_final_stats=1 $options >"$log" 2>&1; } 2>"$runs/$target.cpu"; then
      stats=$(awk -v cpu="$(cat "$runs/$target.cpu")" '
        /^Done [0-9]+ runs in/ {wall = $5}
        /stat::number_of_executed_units/ {n = $2}
        /stat::average_exec_per_sec/ {r = $2}
        END {split(cpu, t, " "); c = t[1] + t[2]
             printf "%d executions in %d s, %d per second (%.0f s of processor time, %d per second of it)",
                    n, wall, r, c, (c > 0 ? n / c : 0)}' "$log")
      show "$target: $stats: no crash, hang or leak"
    else
      failed+=("$target")
      # Paths from the top folder: the run's are from the targets' folder.
      input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
      [ -z "$input" ] || input=build/fuzz/${input#../../}
      show "$target: FAILED: $(grep -m1 -E '^==[0-9]+==ERROR|^SUMMARY|deadly signal|timeout|out-of-memory|leak' "$log")"
      show "    its output: build/fuzz/${log#../../}"
      if [ -n "$input" ]; then
        show "    the input: $input"
        show "    to run it again (from the top folder): build/fuzz/tools/fuzz/$target $input"
      fi
    fi
    cat "$log"
  done <<<"$list"
  [ ${#failed[@]} -eq 0 ] || { show "fuzzing found faults in: ${failed[*]}"; return 1; }
}

stage "layering check" "$root/scripts/check_layers.sh"
stage "normal suite" normal_suite
stage "sanitizer suite" sanitizer_suite
stage "fuzz" fuzz

stages_table
