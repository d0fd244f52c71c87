#!/usr/bin/env bash
# setup.sh [--log FILE]: installs the Debian packages of scripts/packages.txt
# that are missing (with sudo when not run as root). With --log, apt's
# progress goes to FILE and one line says what is happening.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log=
if [ "${1:-}" = --log ]; then log=$2; fi
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed 's/\s*#.*//; /^\s*$/d')
# One query for all of them: a second run with nothing missing is instant.
mapfile -t installed < <(dpkg-query -W -f='${Package}\t${Status}\n' "${wanted[@]}" 2>/dev/null |
                         awk -F'\t' '$2 == "install ok installed" { print $1 }')
missing=()
for p in "${wanted[@]}"; do
  found=0
  for q in "${installed[@]}"; do [ "$p" = "$q" ] && found=1 && break; done
  [ $found = 1 ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
# Recommended packages are a quarter more to fetch and unpack, and nothing
# here needs them: what is needed is listed.
install_them() {
  "${sudo_cmd[@]}" apt-get update -q &&
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
if [ -z "$log" ]; then
  echo "Installing: ${missing[*]}"
  install_them
  exit
fi
mkdir -p "$(dirname "$log")"
echo "driftpane: installing ${#missing[@]} Debian packages with apt (${missing[*]:0:3}...; progress in $log)"
if ! install_them >>"$log" 2>&1; then
  echo "driftpane: installing the packages failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
