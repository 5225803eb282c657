#!/usr/bin/env bash
# Builds Dravil and starts it on the simulated probe and board. Installs what is missing first.
# Usage: scripts/run.sh   (the plain build in build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build/default -G Ninja -DDRAVIL_WERROR=ON -DDRAVIL_SANITIZE=
cmake --build build/default -j "$(nproc)" --target dravil
exec build/default/bin/dravil
