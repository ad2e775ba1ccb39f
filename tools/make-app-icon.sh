#!/usr/bin/env bash
# Makes the Windows icon of the executable, src/app/quorvel.ico, from the
# logo mark in assets/ (ImageMagick, one of the project's Debian packages).
# Run it again after the logo changes and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
convert assets/logo-mark.png -background none \
  -define icon:auto-resize=256,64,48,40,32,24,20,16 src/app/quorvel.ico
echo "wrote src/app/quorvel.ico"
