#!/usr/bin/env bash
# Makes the Debian package from the build, as scripts/package.sh does (under the prefix /usr), and
# checks what Debian asks of one: the copyright file and the changelog are in it, it depends on
# the TLS library that mail over TLS opens, and lintian finds no error and no warning in it (its
# notes remain: they are what Debian accepts of a package built and installed locally).
# Usage: package_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! out=$(cd "$build" && cpack -G DEB -B "$work" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr 2>&1); then
  echo "FAIL: cpack: $out" >&2
  exit 1
fi
deb=$(ls "$work"/tarvelle_*.deb 2>/dev/null | head -n1)
[[ -f $deb ]] || { echo "FAIL: no package made: $out" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb")
for file in ./usr/share/doc/tarvelle/copyright ./usr/share/doc/tarvelle/changelog.gz; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
tr ',|' '\n\n' <<<"$depends" | sed 's/^\s*//; s/\s.*//' | grep -qx libssl3 ||
  fail "the package does not depend on libssl3 (depends: $depends)"

if command -v lintian >/dev/null; then
  # Errors and warnings; the notes ("I:") are what a local package may keep.
  while read -r line; do
    [[ $line =~ ^[EW]: ]] && fail "lintian: $line"
  done <<<"$(lintian --no-cfg "$deb" 2>&1)"
else
  echo "SKIP: lintian is not installed (scripts/packages.txt lists it)"
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "package test passed"
