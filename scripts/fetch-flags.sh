#!/usr/bin/env bash
# Fetches the npm package flag-icons and copies its 4:3 flag pictures into
# assets/flags (they are kept in the repository, like the fonts, so neither a
# build nor scripts/install-deps.sh downloads anything).
#
#   scripts/fetch-flags.sh [VERSION]     (default 7.6.0)
set -euo pipefail
version="${1:-7.6.0}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v npm >/dev/null || { echo "npm is needed (Debian: apt-get install npm)" >&2; exit 1; }
(cd "$work" && npm pack --silent "flag-icons@$version" >/dev/null && tar xzf flag-icons-*.tgz)
find "$here/assets/flags" -name '*.svg' -delete
cp "$work"/package/flags/4x3/*.svg "$here/assets/flags/"
# Editor hints (Inkscape's font notes) draw nothing; they are dropped.
sed -i 's/ style="-inkscape-[^"]*"//g' "$here"/assets/flags/*.svg
cp "$work/package/LICENSE" "$here/assets/flags/LICENSE-flag-icons.txt"
echo "flag-icons $version: $(ls "$here"/assets/flags/*.svg | wc -l) flags in assets/flags"
