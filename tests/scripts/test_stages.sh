#!/usr/bin/env bash
# The test command's stage machinery (scripts/stages.sh), driven by a small
# command of its own with stages of a second or so:
#   - piped, its output ends with its table: nothing of a stage (what it left
#     running, even what ignores TERM) nor the progress timer's sleep holds
#     the pipe, and no process of the command is left; the table and the
#     exit status are the test command's;
#   - while a stage runs, its progress line comes at each tick;
#   - a TERM, INT or HUP during a stage ends the command by that signal
#     (128+N), runs no later stage and leaves no process of the command.
# The command runs in a session of its own, so that "a process of the
# command" is any process of that session (ps). Every wait is bounded far
# above what the step takes (the faults are a minute's wait or forever).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# session_processes SID: the processes of the session, "PID ARGS" a line.
session_processes() { ps -e -o sid=,pid=,args= | awk -v s="$1" '$1 == s {$1 = ""; sub(/^ /, ""); print}'; }

# no_process_left SID WHAT: fails (and ends them) when processes of the
# session are still there after 10 s.
no_process_left() {
  local left
  for _ in $(seq 100); do
    left=$(session_processes "$1")
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  fail "$2: processes of the command left behind:"
  printf '    %s\n' "${left//$'\n'/$'\n'    }"
  # shellcheck disable=SC2046
  kill -KILL $(echo "$left" | awk '{print $1}') 2>/dev/null
}

sessions=()
cleanup() {
  local sid
  for sid in "${sessions[@]}"; do
    # shellcheck disable=SC2046
    kill -KILL $(session_processes "$sid" | awk '{print $1}') 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/command.sh" <<'COMMAND'
# command.sh SCENARIO DIR: stages.sh with the stages of SCENARIO.
set -uo pipefail
dir=$2
. "$STAGES"
echo $$ >"$dir/pid"
stages_start "$dir" "$dir/logs"
# Passes and leaves a process running that holds the output.
quick() { show "a line for the terminal"; sleep 300 & sleep 0.2; }
# Passes and leaves a process that a TERM does not end.
stubborn() { (trap '' TERM; exec sleep 300) & sleep 0.2; }
failing() { echo "the reason it failed"; false; }
# Says where it is, and runs until its progress line is out.
slow() {
  echo "== building build/fake"
  echo "[3/10] a step"
  for _ in $(seq 1200); do
    ! grep -q "min: building" "$dir/progress.out" || return 0
    sleep 0.1
  done
  return 1
}
# Runs until it is stopped, a process of its own beside it.
long() { sleep 300 & touch "$dir/long-started"; sleep 300; }
after() { touch "$dir/after-ran"; }
case $1 in
  pipe)
    stage "quick" quick
    stage "stubborn" stubborn
    stage "failing" failing
    ;;
  progress)
    stage_tick=1
    stage "slow" slow
    ;;
  signal)
    stage "long" long
    stage "after" after
    ;;
esac
stages_table
COMMAND
export STAGES=$root/scripts/stages.sh

# start SCENARIO OUTPUT: the command in a session of its own, its output to
# OUTPUT; sets cmd (to wait for: a subshell with the command's status). The
# signals are left at their defaults (this shell's background commands
# ignore INT).
start() {
  rm -f "$work/pid"
  (setsid -w env --default-signal=TERM,INT,HUP bash "$work/command.sh" "$1" "$work"; exit $?) >"$2" 2>&1 &
  cmd=$!
}

# started: waits (bounded) for the command's shell, which leads its session;
# sets sid.
started() {
  for _ in $(seq 600); do
    [ -s "$work/pid" ] && break
    sleep 0.1
  done
  sid=$(cat "$work/pid" 2>/dev/null)
  sessions+=("$sid")
}

# finished PID: waits (bounded) for it to end, its status in $status.
finished() {
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then status=timeout; return 1; fi
  wait "$1"
  status=$?
}

echo "== piped: the output ends with the table"
mkfifo "$work/pipe"
start pipe "$work/pipe"
# The fifo opens when both ends do.
exec {reader}<"$work/pipe"
started
transcript=$work/pipe.out
: >"$transcript"
table=0
while IFS= read -r -t 120 -u "$reader" line; do
  echo "$line" >>"$transcript"
  if [[ $line == stages:* ]]; then table=1; break; fi
done
if [ $table -eq 0 ]; then
  fail "piped: no table within 120 s"
else
  at=$SECONDS rc=0
  while :; do
    IFS= read -r -t 20 -u "$reader" line
    rc=$?
    [ $rc -eq 0 ] || break
    echo "$line" >>"$transcript"
  done
  if [ $rc -gt 128 ]; then
    fail "piped: the output was still open 20 s after the table"
  else
    echo "the output ended $((SECONDS - at)) s after the table"
  fi
fi
exec {reader}<&-
no_process_left "$sid" "piped"
sed 's/^/    /' "$transcript"
for want in "a line for the terminal" "failing failed:" "the reason it failed" \
            "^quick  *passed  *0  *[0-9]+ s$" "^stubborn  *passed " "^failing  *FAILED \(1\) " \
            "^stages: 2 passed, 1 failed$"; do
  grep -qE "$want" "$transcript" || fail "piped: no line matching '$want'"
done

echo "== progress lines while a stage runs"
start progress "$work/progress.out"
started
finished "$cmd" || fail "progress: the command did not end"
[ "$status" = 0 ] || fail "progress: exit status $status, not 0"
grep -qE "^   slow, [0-9]+ min: building build/fake, 3 of 10 build steps$" "$work/progress.out" ||
  { fail "progress: no progress line"; sed 's/^/    /' "$work/progress.out"; }
no_process_left "$sid" "progress"

for sig in TERM INT HUP; do
  echo "== SIG$sig during a stage"
  rm -f "$work/long-started" "$work/after-ran"
  start signal "$work/signal.out"
  started
  for _ in $(seq 1200); do
    [ -e "$work/long-started" ] && break
    sleep 0.1
  done
  if [ ! -e "$work/long-started" ]; then
    fail "SIG$sig: the stage did not start"
    continue
  fi
  kill -s "$sig" "$sid"
  if ! finished "$cmd"; then
    fail "SIG$sig: the command was still running 60 s after the signal"
  elif [ "$status" != $((128 + $(kill -l "$sig"))) ]; then
    fail "SIG$sig: exit status $status, not $((128 + $(kill -l "$sig")))"
  fi
  no_process_left "$sid" "SIG$sig"
  [ ! -e "$work/after-ran" ] || fail "SIG$sig: the next stage ran"
  grep -q "^stopped by SIG$sig in the stage \"long\"$" "$work/signal.out" ||
    { fail "SIG$sig: no line saying so"; sed 's/^/    /' "$work/signal.out"; }
done

[ $failures -eq 0 ] && echo "all passed"
[ $failures -eq 0 ]
