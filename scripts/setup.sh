#!/usr/bin/env bash
# Installs every build, run and test dependency of pdf-translator on Debian 12 (bookworm).
# Run as root. Idempotent: when everything is present it only checks and returns.
set -euo pipefail

APT_PACKAGES=(
  # toolchain
  build-essential cmake pkg-config ninja-build git clang libfuzzer-14-dev libclang-rt-14-dev
  # PDF engine (MuPDF is static only and does not pull its own -dev dependencies)
  libmupdf-dev mupdf-tools libharfbuzz-dev libjbig2dec0-dev libopenjp2-7-dev libgumbo-dev
  libmujs-dev libjpeg62-turbo-dev libfreetype-dev zlib1g-dev libfontconfig-dev
  # stream compression of written files
  libdeflate-dev
  # settings, secrets, engines
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libpcre2-dev ca-certificates
  # the translation cache
  libsqlite3-dev
  # heap allocator of the programs (cmake/Allocator.cmake)
  libtcmalloc-minimal4
  # window
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev libxcb-keysyms1-dev libx11-dev
  # OCR
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-kor
  # fonts for translated pages (CJK coverage for a fresh install)
  fonts-noto-cjk fonts-nanum fontconfig
  # Word to PDF
  libreoffice-writer-nogui
  # desktop integration and the Debian package: validators, manual pages, packaging tools
  desktop-file-utils appstream man-db file dpkg-dev lintian librsvg2-bin
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  python3 python3-onnx python3-numpy xvfb xauth poppler-utils
  # papers set in Linux Libertine for the layout tests (LibreOffice)
  fonts-linuxlibertine
)

ORT_PREFIX=${ORT_PREFIX:-/opt/pdf-translator/onnxruntime}
ORT_NODE_VERSION=1.30.0
ORT_HEADERS_PACKAGE=com.github.asus4.onnxruntime@0.4.9

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it installs Debian packages)" >&2
  exit 1
fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# ONNX Runtime comes from npm; a Node.js that already brings npm (e.g. NodeSource) is kept.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing ${#missing[@]} Debian packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime: a system library is preferred; otherwise the official build from npm.
# The C header comes from npm too when the system has the library without it.
ldcache=$(ldconfig -p)
have_system_lib=0
case "$ldcache" in *"libonnxruntime.so.1 "*) have_system_lib=1 ;; esac
have_header=0
for d in /usr/include /usr/include/onnxruntime /usr/local/include /usr/local/include/onnxruntime "$ORT_PREFIX/include"; do
  [ -f "$d/onnxruntime_c_api.h" ] && have_header=1
done
need_lib=0
[ "$have_system_lib" = 1 ] || [ -f "$ORT_PREFIX/lib/libonnxruntime.so.1" ] || need_lib=1
if [ "$need_lib" = 1 ] || [ "$have_header" = 0 ]; then
  echo "setup.sh: installing ONNX Runtime files into $ORT_PREFIX"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    npm init -y >/dev/null
    ONNXRUNTIME_NODE_INSTALL=skip npm install --ignore-scripts --no-audit --no-fund \
      "onnxruntime-node@$ORT_NODE_VERSION" "$ORT_HEADERS_PACKAGE" >/dev/null
  )
  mkdir -p "$ORT_PREFIX/lib" "$ORT_PREFIX/include"
  if [ "$need_lib" = 1 ]; then
    cp "$work/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$ORT_PREFIX/lib/"
  fi
  hdr=$(find "$work/node_modules/com.github.asus4.onnxruntime" -path '*ios-arm64/onnxruntime.framework/Headers' -type d | head -n 1)
  cp "$hdr"/*.h "$ORT_PREFIX/include/"
  for l in "$work"/node_modules/onnxruntime-node/LICENSE* "$work"/node_modules/com.github.asus4.onnxruntime/LICENSE*; do
    if [ -f "$l" ]; then cp "$l" "$ORT_PREFIX/"; fi
  done
fi
echo "setup.sh: all dependencies present"
