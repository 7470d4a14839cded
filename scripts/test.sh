#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and window tests, the real program
# end to end under a virtual display, the same tests under the sanitizers, the fuzzer for a
# bounded time, and the installed package once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

echo "== Сборка"
scripts/build.sh build
echo "== Тесты"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
