#!/usr/bin/env bash
# install-deps.sh --test against stand-ins for dpkg-query, apt-get and sudo on PATH.
# The dpkg-query stand-in answers as the real one does: a line per package it knows, and
# "no packages found matching" with exit status 1 for a name it has never seen.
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
case $1 in
  update) exit "${FAKE_UPDATE_RC:-0}" ;;
  install) exit "${FAKE_INSTALL_RC:-0}" ;;
esac
exit 100
STUB
cat >"$WORK/bin/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
chmod +x "$WORK/bin/"*

failures=0
fail() {
  echo "FAIL $case_name: $*"
  failures=$((failures + 1))
}

# run_case NAME INSTALLED REMOVED UPDATE_RC INSTALL_RC: runs the script; leaves its exit status
# in $rc, its standard error in $err, the packages asked about in $asked and apt-get's calls
# in $apt.
run_case() {
  case_name=$1
  export FAKE_LOG="$WORK/$1" FAKE_INSTALLED=$2 FAKE_REMOVED=$3
  export FAKE_UPDATE_RC=$4 FAKE_INSTALL_RC=$5
  PATH="$WORK/bin:$PATH" bash "$SCRIPT" --test >"$FAKE_LOG.out" 2>"$FAKE_LOG.err" </dev/null
  rc=$?
  err=$(cat "$FAKE_LOG.err")
  asked=$(sort -u "$FAKE_LOG.asked" 2>/dev/null)
  apt=$(cat "$FAKE_LOG.apt" 2>/dev/null)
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

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all install cases passed"
