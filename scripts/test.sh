#!/usr/bin/env bash
# Installs what is missing, then runs every stage: the normal suite, the suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded
# fuzzing run of each fuzz target. Every stage runs even when an earlier one
# failed; the end is a table of the stages with their result and time, and the
# command fails when any stage failed. The builds here fail on a warning.
#
# A new stage is one line at the bottom: `stage "NAME" FUNCTION ARGS...`,
# where FUNCTION fails (non-zero) when the stage fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh" --log "$root/build/setup.log" || exit 1

names=() results=() times=()

# stage NAME FUNCTION [ARGS...]: runs FUNCTION in a subshell that stops at
# its first failing command, and records the result.
stage() {
  local name=$1 start=$SECONDS rc
  shift
  echo
  echo "=== $name"
  (set -e; "$@")
  rc=$?
  names+=("$name")
  times+=($((SECONDS - start)))
  if [ $rc -eq 0 ]; then results+=(passed); else results+=("FAILED ($rc)"); fi
}

normal_suite() {
  "$root/scripts/build.sh" "$root/build/release" -DDRIFTPANE_WERROR=ON
  cd "$root/build/release"
  ctest --output-on-failure -j"$jobs" --timeout 300
}

sanitizer_suite() {
  "$root/scripts/build.sh" "$root/build/asan" -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_WERROR=ON
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
  cd "$root/build/asan"
  ctest --output-on-failure -j"$jobs" --timeout 1500
}

# fuzz TARGET SEEDS [SECONDS [OPTIONS...]]: builds the libFuzzer target with
# clang (only it and what it needs) and fuzzes it from the seed folder its
# build makes, every seed read whole; any crash, hang, leak or running out of
# memory fails. OPTIONS go to libFuzzer.
fuzz() {
  local target=$1 seeds=$2 seconds=${3:-60} dir="$root/build/fuzz"
  shift $(($# < 3 ? $# : 3))
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRIFTPANE_FUZZ=ON -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_BENCH=OFF -DDRIFTPANE_WERROR=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$dir" --target "$target" -j"$jobs"
  local corpus
  corpus=$(mktemp -d)
  trap "rm -rf '$corpus'" EXIT
  cd "$dir/tools/fuzz"
  local largest
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  "./$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -max_len=$((largest > 16384 ? largest : 16384)) -artifact_prefix="$dir/$target-" -print_final_stats=1 "$@"
  echo "$target: no crash, hang or leak in $seconds s"
}

stage "layering check" "$root/scripts/check_layers.sh"
stage "normal suite" normal_suite
stage "sanitizer suite" sanitizer_suite
stage "fuzz fuzz_scene_opener" fuzz fuzz_scene_opener scene_opener_seeds 30
stage "fuzz fuzz_picture" fuzz fuzz_picture picture_seeds 30
stage "fuzz fuzz_xmesh" fuzz fuzz_xmesh xmesh_seeds 30
# A damaged settings file is said on stderr, once per input.
stage "fuzz fuzz_settings" fuzz fuzz_settings settings_seeds 30 -close_fd_mask=2
stage "fuzz fuzz_pe_module" fuzz fuzz_pe_module pe_module_seeds 30
stage "fuzz fuzz_effect" fuzz fuzz_effect effect_seeds 30

echo
printf '%-28s %-12s %s\n' stage result time
failed=0
for i in "${!names[@]}"; do
  printf '%-28s %-12s %d s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
  [ "${results[$i]}" = passed ] || failed=$((failed + 1))
done
echo "stages: $(( ${#names[@]} - failed )) passed, $failed failed"
[ $failed -eq 0 ]
