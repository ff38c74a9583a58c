#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dravvel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Dravvel is built (${DRAVVEL_BUILD_DIR:-$root/build}/Dravvel), but there is no display to show it on." >&2
  echo "Run this command from a desktop session, or set DISPLAY (for example under Xvfb: xvfb-run -a $0)." >&2
  exit 1
fi
cd "$root"
exec "${DRAVVEL_BUILD_DIR:-$root/build}/Dravvel" "$@"
