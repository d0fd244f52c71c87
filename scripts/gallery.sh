#!/usr/bin/env bash
# Builds the gallery tool and runs it: one scene document per class of every
# registry, each set up so that its class shows and played headless at
# 480x270 (at a fixed local time of day, so that every run writes the same
# pictures), and two contact sheets at 480x270 a tile, grouped by family,
# each tile with its class name: the last frames, and later frames of the
# classes whose motion one frame cannot show. They go to build/gallery
# (documents/ and frames/ beside them); the smaller copies that the README
# shows to docs/contact_sheet.png and docs/contact_sheet_later.png. apt's and
# the build's progress go to build/gallery.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/release
log=$root/build/gallery.log
out=$root/build/gallery
mkdir -p "$root/build" "$root/docs"
"$root/scripts/setup.sh" --log "$log"
echo "gallery: building the gallery tool in $dir (log: $log)"
if ! "$root/scripts/build.sh" release dp_gallery >>"$log" 2>&1; then
  echo "gallery: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
status=0
"$dir/tools/gallery/dp_gallery" "$out" --small "$root/docs/contact_sheet.png" || status=$?
echo "gallery: the contact sheets are $out/contact_sheet.png and $out/contact_sheet_later.png (the README's copies: $root/docs/contact_sheet.png and $root/docs/contact_sheet_later.png)"
exit $status
