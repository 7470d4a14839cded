#!/usr/bin/env bash
# Installs what is missing, builds, and starts the test for a pupil in the current folder,
# where the results file will be written.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" run
"$here/scripts/build.sh" >/dev/null
exec "$here/build/geotest"
