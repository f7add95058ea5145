#!/usr/bin/env bash
# Installs everything, builds, starts the throwaway test servers on 127.0.0.1 and runs
# every test. The servers stop when this script ends, also when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh
source scripts/servers.sh
trap stop_servers EXIT
start_servers
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)" "$@"
