#!/usr/bin/env bash
# Builds the Debian package from the build tree into a private folder, as
# `cpack -G DEB` does for players, and runs lintian on it: no error and no
# warning may remain (lintian's lesser notes are shown, not counted).
#   package_lintian.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CPACK_COMMAND:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/skirmora_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no skirmora_*.deb: $(ls "$out")"

# lintian warns on stderr when it runs as root, as CI does; its findings go to stdout.
rc=0
report=$("${LINTIAN:-lintian}" --fail-on error,warning --display-info "${debs[0]}" 2>"$out/lintian.err") || rc=$?
[ -z "$report" ] || echo "$report"
if [ "$rc" != 0 ] || grep -q '^[EW]: ' <<<"$report"; then
  cat "$out/lintian.err" >&2
  fail "lintian finds errors or warnings in $(basename "${debs[0]}") (exit code $rc)"
fi
echo "lintian: no error and no warning in $(basename "${debs[0]}")"
