#!/usr/bin/env bash
# install-deps.sh --test against stand-ins for dpkg-query, apt-get, id and sudo on PATH.
# The dpkg-query stand-in answers as the real one does: a line per package it knows, and
# "no packages found matching" with exit status 1 for a name it has never seen. The script
# runs as a user with sudo unless a case says otherwise, and the sudo stand-in starts its
# command with a new environment, as the real one does by default.
# Usage: test_install_deps.sh path/to/install-deps.sh
set -uo pipefail
SCRIPT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin"

cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# Knows the packages in $FAKE_INSTALLED (installed) and $FAKE_REMOVED (known, not installed).
rc=0
for a in "$@"; do
  case $a in -W | -f=* | --showformat=*) continue ;; esac
  echo "$a" >>"$FAKE_LOG.asked"
  if grep -qxF -- "$a" <<<"$FAKE_INSTALLED"; then
    echo "$a install ok installed"
  elif grep -qxF -- "$a" <<<"$FAKE_REMOVED"; then
    echo "$a deinstall ok config-files"
  else
    echo "dpkg-query: no packages found matching $a" >&2
    rc=1
  fi
done
exit $rc
STUB
cat >"$WORK/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG.apt"
echo "$1 ${DEBIAN_FRONTEND:-unset}" >>"$FAKE_LOG.frontend"
case $1 in
  update) exit "${FAKE_UPDATE_RC:-0}" ;;
  install) exit "${FAKE_INSTALL_RC:-0}" ;;
esac
exit 100
STUB
cat >"$WORK/bin/id" <<'STUB'
#!/usr/bin/env bash
[ "$*" = -u ] && echo "$FAKE_UID" && exit 0
exec /usr/bin/id "$@"
STUB
# Like sudo with its default env_reset: the command sees none of the caller's variables but
# PATH and HOME (and the stand-ins' own FAKE_ ones). With $FAKE_SUDO_RC non-zero it cannot
# ask for a password, as without a terminal, and refuses everything.
cat >"$WORK/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG.sudo"
if [ "$FAKE_SUDO_RC" -ne 0 ]; then
  echo "sudo: a terminal is required to read the password" >&2
  exit "$FAKE_SUDO_RC"
fi
[ "$1" = -n ] && shift
[ "$1" = -v ] && exit 0
kept=(PATH="$PATH" HOME="$HOME")
for v in $(compgen -A export FAKE_); do kept+=("$v=${!v}"); done
exec env -i "${kept[@]}" "$@"
STUB
chmod +x "$WORK/bin/"*

failures=0
fail() {
  echo "FAIL $case_name: $*"
  failures=$((failures + 1))
}

# run_case NAME INSTALLED REMOVED UPDATE_RC INSTALL_RC [UID [SUDO_RC]]: runs the script as the
# user UID (1000 unless given); leaves its exit status in $rc, its standard error in $err, the
# packages asked about in $asked, apt-get's calls in $apt, the DEBIAN_FRONTEND each call saw
# in $frontend, and sudo's calls in $sudo.
run_case() {
  case_name=$1
  export FAKE_LOG="$WORK/$1" FAKE_INSTALLED=$2 FAKE_REMOVED=$3
  export FAKE_UPDATE_RC=$4 FAKE_INSTALL_RC=$5 FAKE_UID=${6:-1000} FAKE_SUDO_RC=${7:-0}
  PATH="$WORK/bin:$PATH" bash "$SCRIPT" --test >"$FAKE_LOG.out" 2>"$FAKE_LOG.err" </dev/null
  rc=$?
  err=$(cat "$FAKE_LOG.err")
  asked=$(sort -u "$FAKE_LOG.asked" 2>/dev/null)
  apt=$(cat "$FAKE_LOG.apt" 2>/dev/null)
  frontend=$(cat "$FAKE_LOG.frontend" 2>/dev/null)
  sudo=$(cat "$FAKE_LOG.sudo" 2>/dev/null)
}

# The packages the script asks about; the ones of --test among them.
run_case probe "" "" 0 0
all=$asked
[ -n "$all" ] || fail "dpkg-query was never asked"
for p in cmake qt6-base-dev postgresql mariadb-server xvfb; do
  grep -qx "$p" <<<"$all" || fail "$p is not among the packages asked about"
done

# Nothing installed, as on a fresh system: everything is installed, once.
run_case fresh "" "" 0 0
[ $rc -eq 0 ] || fail "exit $rc: $err"
[ "$(sed -n 1p <<<"$apt")" = "update" ] || fail "apt-get update not run first: $apt"
got=$(sed -n 's/^install -y --no-install-recommends //p' <<<"$apt" | tr ' ' '\n' | sort)
[ "$got" = "$all" ] || fail "installed [$got], expected every package"
# Through sudo, apt-get install still runs without asking questions.
grep -qx "install noninteractive" <<<"$frontend" || fail "apt-get install saw [$frontend]"
grep -q "apt-get install" <<<"$sudo" || fail "apt-get install not run through sudo: [$sudo]"

# As root: no sudo, and the same frontend.
run_case root "" "" 0 0 0
[ $rc -eq 0 ] || fail "exit $rc: $err"
[ -z "$sudo" ] || fail "sudo called as root: $sudo"
grep -qx "install noninteractive" <<<"$frontend" || fail "apt-get install saw [$frontend]"

# Half installed, one removed with its configuration left: exactly the rest is installed.
installed=$(awk 'NR % 2' <<<"$all")
removed=$(awk 'NR % 2 == 0' <<<"$all" | head -1)
run_case partial "$installed" "$removed" 0 0
[ $rc -eq 0 ] || fail "exit $rc: $err"
got=$(sed -n 's/^install -y --no-install-recommends //p' <<<"$apt" | tr ' ' '\n' | sort)
expected=$(comm -23 <(echo "$all") <(echo "$installed"))
[ "$got" = "$expected" ] || fail "installed [$got], expected [$expected]"
grep -qx "$removed" <<<"$got" || fail "the removed package $removed was not installed"

# Everything installed: apt-get is not called.
run_case complete "$all" "" 0 0
[ $rc -eq 0 ] || fail "exit $rc: $err"
[ -z "$apt" ] || fail "apt-get called: $apt"

# apt-get failing: a non-zero exit and a message that says what failed.
run_case update-fails "" "" 100 0
[ $rc -ne 0 ] || fail "exit 0 although apt-get update failed"
grep -q "apt-get update failed" <<<"$err" || fail "no message: [$err]"
run_case install-fails "$installed" "" 0 100
[ $rc -ne 0 ] || fail "exit 0 although apt-get install failed"
grep -q "apt-get install failed" <<<"$err" || fail "no message: [$err]"

# sudo that cannot ask for a password: it says so, and apt-get is not blamed nor called.
run_case sudo-cannot-run "" "" 0 0 1000 1
[ $rc -ne 0 ] || fail "exit 0 although sudo cannot run"
grep -q "sudo cannot run: sudo: a terminal is required" <<<"$err" || fail "no message: [$err]"
grep -q "apt-get" <<<"$err" && fail "apt-get blamed: [$err]"
[ -z "$apt" ] || fail "apt-get called: $apt"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all install cases passed"
