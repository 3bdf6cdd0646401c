#!/usr/bin/env bash
# Builds the Debian package build/tarvelle_VERSION_ARCH.deb: a release build for the prefix /usr
# in build-package/, installed by CPack into the package (cmake/Packaging.cmake), which also works
# out its dependencies. Install it with: apt install ./build/tarvelle_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARVELLE_GUI=ON -DTARVELLE_TESTS=OFF >/dev/null
cmake --build build-package -j"$(nproc)" >/dev/null
rm -f build-package/tarvelle_*.deb
(cd build-package && cpack -G DEB >/dev/null)
mkdir -p build
for deb in build-package/tarvelle_*.deb; do
  cp "$deb" build/
  echo "build/${deb##*/}"
done
