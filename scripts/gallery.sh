#!/usr/bin/env bash
# Builds the gallery tool and runs it: one scene document per class of every
# registry, each played headless for three frames of 480x270, and a contact
# sheet of their last frames, each with its class name, in build/gallery
# (documents/ and frames/ beside it). The smaller copy that the README shows
# is written to docs/contact_sheet.png. apt's and the build's progress go to
# build/gallery.log.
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
echo "gallery: the contact sheet is $out/contact_sheet.png (the README's copy: $root/docs/contact_sheet.png)"
exit $status
