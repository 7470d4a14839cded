#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and window tests, the real program
# end to end under a virtual display, the same unit and window tests under the sanitizers, the
# identity fuzzer for a bounded time, and the Debian and RPM packages each installed into a
# temporary root and started once end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# The tests start many programs on virtual displays at once; beyond eight at a time they only
# wait on each other, and a program starved at start-up for long is no test of the program.
jobs="$(( $(nproc) < 8 ? $(nproc) : 8 ))"
scripts/setup.sh test

echo "== Сборка"
scripts/build.sh build

echo "== Модульные, оконные и сквозные тесты"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

echo "== Те же модульные и оконные тесты с AddressSanitizer и UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DGEOTEST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# strict_string_checks stays off: it flags libxkbcommon's legal strndup of an unterminated buffer.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 -LE e2e

echo "== Фаззинг ввода имени, фамилии и класса (60 с)"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DGEOTEST_FUZZ=ON
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus/"
(cd "$corpus" && "$root/build-fuzz/tests/fuzz/identity_fuzz" -max_total_time=60 -print_final_stats=1 \
   -timeout=10 -rss_limit_mb=2048 "$corpus" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|ERROR|fuzz:')

echo "== Фаззинг пути от записи файла результатов до отчёта учителя (30 с)"
roundtrip="$(mktemp -d)"
trap 'rm -rf "$corpus" "$roundtrip"' EXIT
cp tests/fuzz/roundtrip-corpus/* tests/fuzz/corpus/* "$roundtrip/"
(cd "$roundtrip" && "$root/build-fuzz/tests/fuzz/roundtrip_fuzz" -max_total_time=30 -print_final_stats=1 \
   -timeout=10 -rss_limit_mb=2048 "$roundtrip" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|ERROR|fuzz:')

echo "== Пакет .deb: сборка, зависимости, установка во временный корень, запуск"
tests/package/check_deb.sh build
echo "== Пакет .rpm: сборка, зависимости, rpmlint, установка rpm во временный корень, запуск"
tests/package/check_rpm.sh build

echo "== Снимки экрана для просмотра людьми (build/screenshots)"
# For people to look at, not a verdict: the end-to-end tests above judge the program.
tests/screenshots.sh build/geotest build/screenshots || echo "снимки экрана не получены"
