# shellcheck shell=bash
# stages.sh: the test command's stages, sourced by scripts/test.sh (and by
# tests/scripts/ with stages of their own). Each stage runs in a process
# group of its own, which is ended with it: when the stage ends, whatever it
# left running goes, and a TERM, INT or HUP to the command ends the running
# stage's processes and then the command itself, by that signal (status
# 128+N). Nothing of a stage outlives it to hold the command's output open.
#
#   stages_start TOP LOGS      TOP: the folder the logs are named from;
#                              LOGS: where each stage's log goes
#   stage NAME FUNCTION ARGS   one stage (below)
#   stages_table               the table of the stages; fails when any failed
#
# A stage function writes "skipped: TEST: REASON" lines to $skipped_list for
# the tests it skipped, and lines for the terminal with show.

# show LINE: on the terminal (fd 3) and in the stage's log.
show() { echo "$*" >&3; echo "$*"; }

# What a failed stage's log says about the failure: compiler errors, failed
# tests and their checks, sanitizer reports, ctest's list of failures.
failure_lines() {
  local found
  found=$(grep -E -A3 ': error:|: Failure$|^\[  FAILED  \]|ERROR: [A-Za-z]+Sanitizer|runtime error:|^SUMMARY: |failed$' "$1" |
          grep -v '^--$' | head -n 60)
  if [ -n "$found" ]; then echo "$found"; else tail -n 20 "$1"; fi
  local failed
  failed=$(sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$1")
  [ -z "$failed" ] || echo "$failed"
}

# Where a stage is, from its log: the last "== " line a stage function
# wrote (the build or suite it is in) and the count after it of build steps
# (ninja's "[N/M]") or tests (ctest's "N/M Test").
progress_of() {
  awk '/^== / {where = substr($0, 4); count = ""}
       /^\[[0-9]+\/[0-9]+\] / {split(substr($1, 2, length($1) - 2), a, "/"); count = a[1] " of " a[2] " build steps"}
       /^ *[0-9]+\/ *[0-9]+ Test +#/ {split($0, a, "/"); sub(/^ */, "", a[1]); split(a[2], b, " ")
                                      count = a[1] " of " b[1] " tests done"}
       END {if (where == "") where = "starting"; printf "%s%s", where, (count == "" ? "" : ", " count)}' "$1"
}

stages_names=() stages_results=() stages_times=() stages_skips=()
# The stage running: its name, its process group and the sleep that times
# its progress lines (the signal handler ends both). "started" while the
# command that starts one runs: a handler that runs after it finds the pid
# in $! (a handler runs between commands, never within one).
stage_name='' stage_group='' stage_ticker=''
# Seconds between progress lines.
stage_tick=60

# end_group PGID: ends every process of the group, the leader first reaped
# when it is still this shell's child; what a TERM has not ended in 5 s is
# killed.
end_group() {
  kill -TERM -- "-$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 -- "-$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null
  return 0
}

end_ticker() {
  [ -n "$stage_ticker" ] || return 0
  [ "$stage_ticker" != started ] || stage_ticker=$!
  kill "$stage_ticker" 2>/dev/null
  wait "$stage_ticker" 2>/dev/null
  stage_ticker=''
}

# The command stopped by SIG: the running stage goes first (the reader of the
# output may be gone, so nothing is written before), then the command ends by
# the same signal, as its caller expects of an interrupted program.
stages_interrupted() {
  local sig=$1
  trap '' PIPE
  end_ticker
  [ "$stage_group" != started ] || stage_group=$!
  [ -z "$stage_group" ] || end_group "$stage_group"
  echo "stopped by SIG$sig${stage_name:+ in the stage \"$stage_name\"}" >&3 2>/dev/null
  trap - "$sig"
  kill -s "$sig" $$
  exit $((128 + $(kill -l "$sig")))
}

stages_start() {
  stages_top=$1 stages_logs=$2
  mkdir -p "$stages_logs"
  # The terminal, for the lines a stage shows there besides its log.
  exec 3>&1
  local sig
  for sig in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "stages_interrupted $sig" "$sig"
  done
}

# stage NAME FUNCTION [ARGS...]: runs FUNCTION in a subshell that stops at
# its first failing command, its output in the stage's log, and records the
# result and the tests it skipped; while it runs, a line a minute says where
# it is.
stage() {
  local name=$1 start=$SECONDS rc log which
  shift
  log=$stages_logs/${name// /-}.log
  skipped_list=$stages_logs/${name// /-}.skipped
  : >"$skipped_list"
  echo "== $name (output: ${log#"$stages_top"/})"
  stage_name=$name
  # Job control for this one command gives the stage a process group of its
  # own, to end it by. Its show lines still reach the terminal: a background
  # group that ignores SIGTTOU may write there even with `stty tostop`.
  stage_group=started
  set -m
  (trap '' TTOU; set -e; "$@") >"$log" 2>&1 </dev/null &
  stage_group=$!
  set +m
  # This shell waits, so that a signal's handler runs at once (not after the
  # stage), for the stage or the next progress line, whichever comes first
  # (wait -n -p: bash 5.1 and later). The sleep holds none of the command's
  # outputs.
  while :; do
    stage_ticker=started
    sleep "$stage_tick" >/dev/null 2>&1 3>&- &
    stage_ticker=$!
    wait -n -p which "$stage_group" "$stage_ticker"
    rc=$?
    [ "$which" = "$stage_ticker" ] || break
    echo "   $name, $(( (SECONDS - start) / 60 )) min: $(progress_of "$log")" >&3
  done
  end_ticker
  end_group "$stage_group"
  stage_group='' stage_name=''
  stages_names+=("$name")
  stages_times+=($((SECONDS - start)))
  stages_skips+=("$(wc -l <"$skipped_list")")
  sed 's/^/    /' "$skipped_list"
  if [ $rc -eq 0 ]; then
    stages_results+=(passed)
  else
    stages_results+=("FAILED ($rc)")
    echo "$name failed:"
    failure_lines "$log" | sed 's/^/    /'
  fi
}

stages_table() {
  echo
  printf '%-28s %-12s %-8s %s\n' stage result skipped time
  local failed=0 i
  for i in "${!stages_names[@]}"; do
    printf '%-28s %-12s %-8s %d s\n' "${stages_names[$i]}" "${stages_results[$i]}" "${stages_skips[$i]}" "${stages_times[$i]}"
    [ "${stages_results[$i]}" = passed ] || failed=$((failed + 1))
  done
  echo "stages: $(( ${#stages_names[@]} - failed )) passed, $failed failed"
  [ $failed -eq 0 ]
}
