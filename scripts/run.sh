#!/usr/bin/env bash
# Installs what Tablequay needs, builds the application (only it: not the tests and
# benchmarks) and starts it. With nothing changed since the last run it starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
TQ_BUILD_TARGETS=tablequay bash scripts/build.sh
if [ -f scripts/sample-db.sh ]; then
    bash scripts/sample-db.sh
fi
exec ./build/bin/tablequay "$@"
