#!/usr/bin/env bash
# Builds the Debian package (pdf-translator_VERSION_ARCH.deb) into $BUILD_DIR/package and
# checks it with lintian. Installs the dependencies first when run as root.
#   bash scripts/package.sh && apt install ./build/package/pdf-translator_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
out=${PACKAGE_DIR:-$BUILD_DIR/package}
rm -f "$out"/pdf-translator_*.deb
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/pdf-translator_*.deb)
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
  lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "package.sh: lintian found problems" >&2; exit 1; }
fi
echo "$deb"
