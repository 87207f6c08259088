#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tandrix with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
exec "$here/../${TANDRIX_BUILD_DIR:-build}/src/tandrix" "$@"
