#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given), tests included; BUILD_JOBS caps the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"${BUILD_JOBS:-$(nproc)}"
