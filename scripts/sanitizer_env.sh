# shellcheck shell=bash
# sanitizer_env.sh: sourced by scripts/test.sh (and tests/scripts/).
#
# sanitizer_env SUPPRESSIONS: exports the sanitizer runtimes' options of the
# sanitizer suite, LeakSanitizer's with the suppressions file SUPPRESSIONS.
# The runtimes split an option list at spaces, commas and colons, all of which
# a checkout's path may hold, and take a value in single or double quotes
# whole: the path goes in the quotes it does not contain. Fails on a path
# with both.
sanitizer_env() {
  local file=$1 quoted
  if [[ $file != *'"'* ]]; then
    quoted="\"$file\""
  elif [[ $file != *"'"* ]]; then
    quoted="'$file'"
  else
    echo "sanitizer_env: the sanitizers cannot be given a path with both quote marks: $file" >&2
    return 1
  fi
  # GCC 12's runtime follows the dynamic TLS of libraries loaded later (the GL
  # driver's) through glibc 2.36's structures wrongly, and LeakSanitizer's
  # exit-time check then crashes: it leaves dynamic TLS alone.
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$quoted
}
