#!/usr/bin/env bash
# Installs what Tablequay needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -f scripts/sample-db.sh ]; then
  bash scripts/sample-db.sh
fi
exec ./build/bin/tablequay "$@"
