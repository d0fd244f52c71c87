#!/usr/bin/env bash
# check_layers.sh: fails when a header of the system's libraries (graphics,
# windows, sound, toolkit, codecs, model loader) is included outside
# platform/, or when #include lines tie folders in a cycle: between top
# folders, or between libraries (a folder with a CMakeLists.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Headers only platform/ includes: by their first path part or file name.
system_headers='^((EGL|GL|GLES[0-9]*|KHR|epoxy|X11|AL|gtk|gdk|gdk-pixbuf|glib|gio|libappindicator|libayatana-appindicator|stb|assimp|lame)/|(al|alc|mpg123|lame|png|jpeglib|jerror|turbojpeg|gif_lib|glib|glib-object|gtk|stb_[a-z0-9_]*)\.h$)'

# Where else they may be included: path prefix :: header pattern :: reason.
exceptions=(
  "tests/platform/::.::the layers' own tests look at what they wrap (GL state, X windows, GTK widgets) and make its inputs"
  "tests/player/test_desktop.cpp::^X11/::it watches the program's windows from outside, as any other X client"
  "bench/::^(epoxy|GL|EGL)/::a benchmark measures the layer against a raw-GL program doing the same work"
  "tools/::^stb/::build-time tools write resource files with a codec's own writer (the scene build tool's JPEG picture)"
  "tools/::^lame/::the scene build tool encodes the default scene's music (and the tests' MP3 fixtures) with LAME"
)


mapfile -t tops < <(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort)
mapfile -t libs < <(find "${tops[@]}" -mindepth 1 -name CMakeLists.txt -printf '%h\n' | sort)

find "${tops[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) \
  -print0 |
  xargs -0 grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' |
  awk -v system_headers="$system_headers" -v tops="${tops[*]}" -v libs="${libs[*]}" \
      -v exceptions="$(printf '%s\n' "${exceptions[@]}")" '
function unit_of(path,    best, i) {
  best = ""
  for (i = 1; i <= nlibs; i++)
    if (index(path, lib[i] "/") == 1 && length(lib[i]) > length(best)) best = lib[i]
  if (best == "") { split(path, parts, "/"); best = parts[1] }
  return best
}
function add_edge(level, from, to, where) {
  if (from == to) return
  node[level, from] = 1; node[level, to] = 1
  if (!((level, from, to) in edge)) edge[level, from, to] = where
}
# Mutually reachable pairs of one level, "a b" with a < b, one a line.
function cycles(level, out,    n, i, j, k, names, reach, key, a, b) {
  n = 0
  for (key in node) { split(key, kp, SUBSEP); if (kp[1] == level) names[++n] = kp[2] }
  for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) reach[i, j] = ((level, names[i], names[j]) in edge)
  for (k = 1; k <= n; k++) for (i = 1; i <= n; i++) if (reach[i, k]) for (j = 1; j <= n; j++) if (reach[k, j]) reach[i, j] = 1
  for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) {
    a = names[i]; b = names[j]
    if (a < b && reach[i, j] && reach[j, i]) out[a " " b] = 1
  }
}
function show_edges(level, a, b,    key) {
  for (key in edge) {
    split(key, kp, SUBSEP)
    if (kp[1] == level && ((kp[2] == a) || (kp[2] == b)) && ((kp[3] == a) || (kp[3] == b)))
      printf "    %s -> %s: %s\n", kp[2], kp[3], edge[key]
  }
}
BEGIN {
  ntops = split(tops, top, " "); for (i = 1; i <= ntops; i++) istop[top[i]] = 1
  nlibs = split(libs, lib, " ")
  nexc = split(exceptions, exc, "\n")
  bad = 0
}
{
  # file:line:text
  file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
  rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  header = text; sub(/^[^<"]*[<"]/, "", header); sub(/[>"].*$/, "", header)
  quoted = (index(text, "\"") > 0 && index(text, "\"") < (index(text, "<") ? index(text, "<") : 1e9))

  if (index(file, "platform/") != 1 && header ~ system_headers) {
    ok = 0
    for (i = 1; i <= nexc; i++) {
      split(exc[i], ep, "::")
      if (ep[1] != "" && index(file, ep[1]) == 1 && header ~ ep[2]) ok = 1
    }
    if (!ok) { printf "layers: %s:%s includes <%s>: only platform/ includes the system'"'"'s libraries\n", file, line, header; bad = 1 }
  }
  if (quoted) {
    split(header, hp, "/")
    if (hp[1] in istop) {
      split(file, fp, "/")
      add_edge("top", fp[1], hp[1], file ":" line)
      add_edge("lib", unit_of(file), unit_of(header), file ":" line)
    }
  }
}
END {
  cycles("top", top_cycles)
  for (pair in top_cycles) {
    printf "layers: the top folders %s include each other:\n", pair; bad = 1
    split(pair, pp, " "); show_edges("top", pp[1], pp[2])
  }
  cycles("lib", lib_cycles)
  for (pair in lib_cycles) {
    printf "layers: the libraries %s include each other:\n", pair; bad = 1
    split(pair, pp, " "); show_edges("lib", pp[1], pp[2])
  }
  exit bad
}'
echo "layers: system headers only in platform/ (and the listed exceptions), no include cycle"
