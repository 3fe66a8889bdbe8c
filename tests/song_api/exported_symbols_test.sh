#!/usr/bin/env bash
# libnpdrx.so exports the C entry points of its public headers, each with the symbol
# version NPDRX_0.85, and nothing else (no C++ internals, no unversioned name).
# usage: exported_symbols_test.sh LIBRARY HEADER...
set -euo pipefail
library="$1"; shift
headers="$(cat "$@")"
failures=0
defined="$(readelf --dyn-syms --wide "$library" | awk 'NR > 3 && $7 != "UND" && $8 != "" {print $8}')"
[ -n "$defined" ] || { echo "no exported symbols in $library"; exit 1; }
count=0
while read -r symbol; do
  name="${symbol%%@*}"
  [ "$name" = NPDRX_0.85 ] && continue  # the version node's own definition
  count=$((count + 1))
  if [ "$symbol" != "$name@@NPDRX_0.85" ]; then
    echo "FAIL: $symbol is not versioned NPDRX_0.85"; failures=$((failures + 1))
  fi
  if ! grep -Eq "\\b$name\\(" <<<"$headers"; then
    echo "FAIL: $name is exported but no public header declares it"; failures=$((failures + 1))
  fi
done <<<"$defined"
# And every function a header declares is there.
for name in $(grep -Eo '\b(DRGL_[A-Za-z]+|NP_[A-Za-z]+|npdrx_[a-z0-9_]+)\(' <<<"$headers" | tr -d '(' | sort -u); do
  grep -qx "$name@@NPDRX_0.85" <<<"$defined" || { echo "FAIL: $name is declared but not exported"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "exported: $count symbols, all NPDRX_0.85"
