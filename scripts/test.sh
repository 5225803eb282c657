#!/usr/bin/env bash
# Builds Dravil and runs every test: a plain build, then under the address and undefined-behaviour
# sanitizers, then under the thread sanitizer. Installs what is missing first.
# Usage: scripts/test.sh [default|asan|tsan]...   (all three when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(default asan tsan)
jobs=$(nproc)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for config in "${configs[@]}"; do
  case "$config" in
    default) sanitize="" ;;
    asan) sanitize="address" ;;
    tsan) sanitize="thread" ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  dir="build/$config"
  echo "=== $config: configure, build, test ($dir)"
  cmake -S . -B "$dir" -G Ninja -DDRAVIL_WERROR=ON -DDRAVIL_SANITIZE="$sanitize"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
done
