#!/usr/bin/env bash
# bench_against.sh [-n ROUNDS] [-b NEWER] [-o DIR] COMMIT BENCH [ARGS...]: one
# benchmark program of this checkout (or of commit NEWER) against the same
# program of an older commit, in one run. A commit's tree is taken with git
# archive (no worktree is registered) into build/against/SHA and its BENCH
# alone built there with this checkout's scripts/build.sh release flags
# (kept for the next run); this checkout's BENCH is built too. Then the two
# run in turns, older first, ROUNDS times (3 unless told), each with ARGS,
# so that both meet the same moments of the machine's load. Printed for
# every row both builds have (same benchmark name): the median over every
# repetition of every round of its real and CPU time and of each counter in
# both builds, and the newer build's over the older one's (step_ms+fill_ms
# is each repetition's step and fill added); rows of one build alone are
# named; a program that reports aggregates alone counts each round's
# median. The programs' own reports go to DIR (emptied first;
# build/against/last-run unless told), so that comparisons can run at once.
#   scripts/bench_against.sh 90f7185 bench_particle_systems --benchmark_filter='^BM_ParticleSystem/'
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 newer= out=
while [ $# -gt 0 ]; do
  case $1 in
    -n) rounds=${2:-}; shift 2 ;;
    -b) newer=${2:-}; shift 2 ;;
    -o) out=${2:-}; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ] || ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bench_against.sh [-n ROUNDS] [-b NEWER] [-o DIR] COMMIT BENCH [ARGS...]" >&2
  exit 2
fi
commit=$1 bench=$2
shift 2

# built COMMIT: the path of COMMIT's BENCH, built under build/against/SHA.
built() {
  local sha dir
  sha=$(git -C "$root" rev-parse --verify "$1^{commit}")
  dir=$root/build/against/$sha
  if [ ! -f "$dir/.extracted" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    git -C "$root" archive "$sha" | tar -x -C "$dir"
    touch "$dir/.extracted"
  fi
  # Built with this checkout's flags.
  cp "$root/scripts/build.sh" "$dir/scripts/build.sh"
  "$dir/scripts/build.sh" release "$bench" >"$dir/build.log" 2>&1 || {
    tail -n 30 "$dir/build.log" >&2
    echo "bench_against.sh: building $bench at $1 failed (whole log: $dir/build.log)" >&2
    return 1
  }
  echo "$dir/build/release/bench/$bench"
}
a=$(built "$commit")
if [ -n "$newer" ]; then
  b=$(built "$newer")
else
  newer="this build"
  "$root/scripts/build.sh" release "$bench" >/dev/null
  b=$root/build/release/bench/$bench
fi
out=${out:-$root/build/against/last-run}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for ((i = 1; i <= rounds; ++i)); do
  for side in a b; do
    prog=$a
    [ $side = b ] && prog=$b
    echo "round $i/$rounds: $side ($(uptime | sed 's/.*load average/load average/'))" >&2
    # A row that misses its own target makes the program fail; its figures
    # still count here.
    (cd "$(dirname "$prog")" &&
      "$prog" "$@" --benchmark_out="$out/$side$i.json" --benchmark_out_format=json >"$out/$side$i.txt" 2>&1) || true
    if [ ! -s "$out/$side$i.json" ]; then
      tail -n 20 "$out/$side$i.txt" >&2
      echo "bench_against.sh: $prog wrote no results" >&2
      exit 1
    fi
  done
done
python3 - "$out" "$rounds" "$commit" "$newer" <<'EOF'
import json, statistics, sys
out, rounds, commit, newer = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
plain = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
         "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
         "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "skipped", "skip_message"}
def rows(side):
    # A program that reports its rows' aggregates alone gives each row's
    # median of a round as one value.
    got, medians = {}, {}
    for i in range(1, rounds + 1):
        with open(f"{out}/{side}{i}.json") as f:
            for r in json.load(f)["benchmarks"]:
                if r.get("error_occurred") or r.get("skipped"):
                    continue
                if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median":
                    into = medians
                elif r.get("run_type") == "iteration":
                    into = got
                else:
                    continue
                values = {"real_" + r["time_unit"]: r["real_time"], "cpu_" + r["time_unit"]: r["cpu_time"]}
                values.update({k: v for k, v in r.items() if k not in plain and isinstance(v, (int, float))})
                if "step_ms" in values and "fill_ms" in values:
                    values["step_ms+fill_ms"] = values["step_ms"] + values["fill_ms"]
                row = into.setdefault(r.get("run_name", r["name"]), {})
                for k, v in values.items():
                    row.setdefault(k, []).append(v)
    for name, row in medians.items():
        got.setdefault(name, row)
    return got
a, b = rows("a"), rows("b")
print(f"medians over every repetition of {rounds} rounds each; A = {commit}, B = {newer}")
both = [n for n in b if n in a]
width = max([len(n) for n in both] + [3])
print(f"{'row':<{width}} {'value':<16} {'A':>12} {'B':>12} {'B/A':>7} {'n (A/B)':>7}")
for name in both:
    for k in [k for k in b[name] if k in a[name]]:
        ma, mb = statistics.median(a[name][k]), statistics.median(b[name][k])
        ratio = f"{mb / ma:7.3f}" if ma else "      -"
        print(f"{name:<{width}} {k:<16} {ma:12.4f} {mb:12.4f} {ratio} {len(a[name][k]):>3}/{len(b[name][k])}")
for side, mine, other in (("A", a, b), ("B", b, a)):
    alone = [n for n in mine if n not in other]
    if alone:
        print(f"only in {side}: " + ", ".join(alone))
EOF
