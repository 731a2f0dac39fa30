#!/usr/bin/env bash
# Renders the program's PNG icons (48, 128 and 256 pixels) from data/icons/pdf-translator.svg.
# The PNGs are kept in the repository; run this after changing the SVG (needs rsvg-convert,
# Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" pdf-translator.svg -o "pdf-translator-$size.png"
done
