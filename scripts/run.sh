#!/usr/bin/env bash
# Installs what is missing, builds and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release"
exec "$root/build/release/player/driftpane" "$@"
