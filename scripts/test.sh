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
# llvmpipe draws on the calling thread: its rasterizer threads, one set per
# test process, only contend under ctest -j.
export LP_NUM_THREADS=0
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

# Line tables are all a failing test's stack needs; full debug information
# would make the builds a third slower. light_debug OPT: the flags, as words.
light_debug() {
  printf '%s\n' "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG"
}

normal_suite() {
  local flags
  mapfile -t flags < <(light_debug -O2)
  "$root/scripts/build.sh" "$root/build/release" -DDRIFTPANE_WERROR=ON "${flags[@]}"
  cd "$root/build/release"
  ctest --output-on-failure -j"$jobs" --timeout 300
}

sanitizer_suite() {
  # The benchmarks are built by the normal suite; -O1 is the sanitizers' usual level.
  local flags
  mapfile -t flags < <(light_debug -O1)
  "$root/scripts/build.sh" "$root/build/asan" -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_WERROR=ON \
    -DDRIFTPANE_BENCH=OFF "${flags[@]}"
  # GCC 12's runtime follows the dynamic TLS of libraries loaded later (the GL
  # driver's) through glibc 2.36's structures wrongly, and LeakSanitizer's
  # exit-time check then crashes: it leaves dynamic TLS alone.
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
  cd "$root/build/asan"
  ctest --output-on-failure -j"$jobs" --timeout 1500 && return
  # Should LeakSanitizer's own stop-the-world tracer still crash at a passing
  # test's exit, such tests run once more; any other failure stands.
  only_tracer_crashes || return 1
  echo "sanitizer suite: LeakSanitizer's tracer crashed after passing tests; running those again"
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

# fuzz SECONDS: builds every libFuzzer target with clang in one build (only
# they and what they need), then fuzzes each for SECONDS from the seed folder
# its build makes, every seed read whole; any crash, hang, leak or running out
# of memory fails the stage, after every target has had its run.
fuzz() {
  local seconds=$1 dir="$root/build/fuzz" flags
  mapfile -t flags < <(light_debug -O2)
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRIFTPANE_FUZZ=ON -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_BENCH=OFF -DDRIFTPANE_WERROR=ON "${flags[@]}" \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$dir" --target fuzz_targets -j"$jobs"
  local corpus
  corpus=$(mktemp -d)
  trap "rm -rf '$corpus'" EXIT
  cd "$dir/tools/fuzz"
  local failed=() target seeds options largest
  # TARGET SEEDS [OPTIONS...] (OPTIONS go to libFuzzer); a damaged settings
  # file is said on stderr, once per input.
  while read -r target seeds options; do
    largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
    mkdir -p "$corpus/$target"
    # shellcheck disable=SC2086
    if "./$target" "$corpus/$target" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -detect_leaks=1 -max_len=$((largest > 16384 ? largest : 16384)) -artifact_prefix="$dir/$target-" \
      -print_final_stats=1 $options </dev/null; then
      echo "$target: no crash, hang or leak in $seconds s"
    else
      failed+=("$target")
    fi
  done <<'TARGETS'
fuzz_scene_opener scene_opener_seeds
fuzz_picture picture_seeds
fuzz_xmesh xmesh_seeds
fuzz_settings settings_seeds -close_fd_mask=2
fuzz_pe_module pe_module_seeds
fuzz_effect effect_seeds
fuzz_riff_wave riff_wave_seeds
TARGETS
  [ ${#failed[@]} -eq 0 ] || { echo "fuzzing found faults in: ${failed[*]}"; return 1; }
}

stage "layering check" "$root/scripts/check_layers.sh"
stage "normal suite" normal_suite
stage "sanitizer suite" sanitizer_suite
stage "fuzz" fuzz 20

echo
printf '%-28s %-12s %s\n' stage result time
failed=0
for i in "${!names[@]}"; do
  printf '%-28s %-12s %d s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
  [ "${results[$i]}" = passed ] || failed=$((failed + 1))
done
echo "stages: $(( ${#names[@]} - failed )) passed, $failed failed"
[ $failed -eq 0 ]
