#!/usr/bin/env bash
# What a minimal Debian 12 lacks and the program needs: the set-up scripts install the trust store
# (TLS mail and dynamic-DNS updates verify real servers with it) and xauth (xvfb-run needs it,
# and the install skips recommended packages), and the Debian package depends on the trust store.
# Usage: packages_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failed=0
wanted=$(sed 's/\s*#.*//; /^\s*$/d; s/^\s*//; s/\s*$//' "$source_dir/scripts/packages.txt")
for pkg in ca-certificates xauth; do
  if ! grep -qx "$pkg" <<<"$wanted"; then
    echo "scripts/packages.txt does not install $pkg" >&2
    failed=1
  fi
done
depends=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' \
  "$source_dir/cmake/Packaging.cmake")
for pkg in ca-certificates libssl3; do
  if ! tr ',|' '\n\n' <<<"$depends" | sed 's/^\s*//; s/\s.*//' | grep -qx "$pkg"; then
    echo "the Debian package does not depend on $pkg (depends: $depends)" >&2
    failed=1
  fi
done
exit "$failed"
