#!/usr/bin/env bash
# Installs the Debian packages Tablequay needs to build and run; with --test also what the
# tests need (database servers, a virtual display). Installs only what is missing, so a
# second run with everything in place asks dpkg once and returns. Any failure says what
# failed and exits non-zero.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcurl4-openssl-dev ca-certificates
  unixodbc unixodbc-dev odbc-postgresql odbc-mariadb libsqliteodbc
  libsqlite3-dev sqlite3 libicu-dev
  fonts-dejavu-core
)
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(postgresql mariadb-server xvfb xauth)
fi

fail() {
  echo "install-deps.sh: $*" >&2
  exit 1
}

# One question to dpkg for all of them: asking package by package costs the run command a
# second on every start. dpkg-query exits 1 when it has never heard of one of the names (a
# fresh system knows only what is installed), and says so on standard error: such a name is
# simply missing, so neither its exit status nor its complaint matters here. Its answer on
# standard output is what counts.
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null) || true
installed=$(awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' <<<"$status")
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "not root and no sudo: install as root: ${missing[*]}"
  # sudo asks for a password only where there is a terminal to ask on; without one (a pipe,
  # a service) it refuses, and that is what the user must hear, not that apt-get failed.
  if ! why=$(sudo -n true 2>&1) && ! { [ -t 0 ] && sudo -v; }; then
    fail "sudo cannot run: ${why:-it asks for a password}: install as root: ${missing[*]}"
  fi
  SUDO=(sudo)
fi
# Passed through sudo by env: sudo starts its command with an environment of its own, which
# would not hold a variable set in front of it, and apt-get would stop to ask questions.
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${APT[@]}" update || fail "apt-get update failed (exit $?)"
"${APT[@]}" install -y --no-install-recommends \
  "${missing[@]}" || fail "apt-get install failed (exit $?): ${missing[*]}"
