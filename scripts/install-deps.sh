#!/usr/bin/env bash
# Installs the Debian packages Tablequay needs to build, run and test. Safe to run again.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  unixodbc unixodbc-dev odbc-postgresql odbc-mariadb libsqliteodbc
  libsqlite3-dev sqlite3 libicu-dev
  fonts-dejavu-core
)
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(postgresql mariadb-server xvfb xauth)
fi
# One question to dpkg for all of them: asking package by package costs the run command a
# second on every start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }')
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
