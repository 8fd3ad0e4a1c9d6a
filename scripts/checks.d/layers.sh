#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#
# Layers, lowest first; a folder may include its own headers and those of the
# layers below it:
#   platform <- core <- framework <- console <- modules <- shell, forms <- app
# - simulator/ sits beside console/: it may use platform, core, framework and
#   console; nothing but tests, benchmarks and fuzz targets include it.
# - modules/X may include modules/interfaces/ and the module folders below it,
#   in this order: project, device, process, contacts, alarms (the book-user
#   mix-ins live in contacts/, which alarms/ builds on). modules/interfaces/
#   includes no module folder.
# - forms/ may include shell/ (the form engine paints with the window kit);
#   shell/ never includes forms/ (the application hands it the form windows).
# - tests/, bench/ and fuzz/ may include anything.
# A folder that is not in the tables below is reported: add it here first.
#   NALO_LAYERS_ROOT   tree to check (default: the repository)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=${NALO_LAYERS_ROOT:-.}

# One pass over every quoted include of the tree (awk, no process per line).
(cd "$root" && grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
   --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
   --exclude-dir=build --exclude-dir=.git . || true) | awk -v script="$0" '
BEGIN {
  # Layer rank of a top-level folder; simulator ranks with console.
  split("platform:0 core:1 framework:2 console:3 simulator:3 modules:4 shell:5 forms:5 app:6", a, " ")
  for (i in a) { split(a[i], kv, ":"); rank[kv[1]] = kv[2] }
  # Order of the module folders; interfaces below all of them.
  split("interfaces:0 project:1 device:2 process:3 contacts:4 alarms:5", a, " ")
  for (i in a) { split(a[i], kv, ":"); mrank[kv[1]] = kv[2] }
  free["tests"] = free["bench"] = free["fuzz"] = 1
  bad = 0
}
# The layer of a path: "top" or "modules/sub"; "" for the free folders.
function folder(path,   n, p) {
  n = split(path, p, "/")
  if (p[1] in free) return ""
  if (p[1] == "modules") return n > 2 ? "modules/" p[2] : "modules/"
  return p[1]
}
# 0 allowed, 1 against the order, 2 a folder not in the tables.
function allowed(from, to,   ft, tt, fs, ts) {
  if (from == to) return 0
  ft = from; sub(/\/.*/, "", ft); tt = to; sub(/\/.*/, "", tt)
  if (!(ft in rank) || !(tt in rank)) return 2
  if (ft == "modules" && tt == "modules") {
    fs = substr(from, 9); ts = substr(to, 9)
    if (!(fs in mrank) || !(ts in mrank)) return 2
    if (ts == "interfaces") return 0
    if (fs == "interfaces") return 1
    return mrank[ts] < mrank[fs] ? 0 : 1
  }
  if (tt == "simulator") return 1
  if (ft == "simulator") return rank[tt] <= 3 ? 0 : 1
  if (ft == "forms" && tt == "shell") return 0
  return rank[tt] < rank[ft] ? 0 : 1
}
{
  file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
  header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
  if (index(header, "/") == 0) next  # same-folder include
  from = folder(file)
  if (from == "" || index(file, "/") == 0) next
  to = folder(header)
  if (to == "") { print file ": includes " header " from a test folder"; bad = 1; next }
  r = allowed(from, to)
  if (r == 1) { print file ": includes " header " (" to " is not below " from ")"; bad = 1 }
  if (r == 2) { print file ": includes " header ": " from " or " to " is not in the layer table of " script; bad = 1 }
}
END {
  if (bad) { print "layers: includes against the layer order (see the top of " script ")" > "/dev/stderr"; exit 1 }
  print "layers: every include points down"
}'
