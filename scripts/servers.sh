# Sourced by test.sh (and bench/platform/run.sh): start_servers and stop_servers for the
# throwaway PostgreSQL and MariaDB servers the tests use. Both listen on 127.0.0.1 only, on
# free ports, with their data in a temporary folder that stop_servers removes again.
#
# start_servers exports:
#   ODBCSYSINI, ODBCINI        the driver manager's test folder (drivers and data sources)
#   TQ_TEST_PG_CONN            connection string, PostgreSQL Unicode driver
#   TQ_TEST_PG_ANSI_CONN       connection string, PostgreSQL ANSI driver
#   TQ_TEST_MARIADB_CONN       connection string, MariaDB Unicode driver
#   TQ_TEST_PG_PORT, TQ_TEST_MARIADB_PORT, TQ_TEST_MARIADB_SOCKET
#   TQ_TEST_DB_USER, TQ_TEST_DB_PASSWORD   the test account (random password per run)
# The connection strings name data sources of the test folder, so they carry no password.
# Every server gets a database "tqtest"; the test account may create further databases.

tq_free_port() {
    local p
    for _ in $(seq 1 200); do
        p=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return 0
        fi
    done
    return 1
}

tq_as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

tq_pg_bin() {
    local d
    for d in /usr/lib/postgresql/*/bin; do
        [ -x "$d/initdb" ] && { echo "$d"; return 0; }
    done
    dirname "$(command -v initdb)"
}

start_servers() {
    TQ_SERVERS_DIR=$(mktemp -d /tmp/tq-servers.XXXXXX)
    export TQ_SERVERS_DIR
    chmod 755 "$TQ_SERVERS_DIR"
    local odbc="$TQ_SERVERS_DIR/odbc"
    mkdir -m 700 "$odbc"
    TQ_TEST_DB_USER=tq
    TQ_TEST_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    export TQ_TEST_DB_USER TQ_TEST_DB_PASSWORD

    # PostgreSQL: its folder belongs to the server's user.
    local pgbin pgdir pgport
    pgbin=$(tq_pg_bin)
    pgdir="$TQ_SERVERS_DIR/pg"
    mkdir "$pgdir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pgdir"
    printf '%s\n' "$TQ_TEST_DB_PASSWORD" >"$pgdir/pw"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pgdir/pw"
    tq_as_postgres "$pgbin/initdb" -D "$pgdir/data" -U "$TQ_TEST_DB_USER" --pwfile="$pgdir/pw" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$pgdir/initdb.log" 2>&1 ||
        { cat "$pgdir/initdb.log" >&2; return 1; }
    rm -f "$pgdir/pw"
    for _ in 1 2 3; do
        pgport=$(tq_free_port)
        if tq_as_postgres "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 30 \
            -o "-c listen_addresses=127.0.0.1 -p $pgport -c unix_socket_directories=$pgdir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
            start >/dev/null; then
            break
        fi
        pgport=""
    done
    [ -n "$pgport" ] || { cat "$pgdir/server.log" >&2; return 1; }
    export TQ_TEST_PG_PORT=$pgport
    PGPASSWORD=$TQ_TEST_DB_PASSWORD psql -h 127.0.0.1 -p "$pgport" -U "$TQ_TEST_DB_USER" -d postgres \
        -q -c "CREATE DATABASE tqtest" >/dev/null

    # MariaDB: its own data folder, port and socket; no system configuration read.
    local mdir mport muser=()
    mdir="$TQ_SERVERS_DIR/mariadb"
    mkdir "$mdir"
    [ "$(id -u)" -eq 0 ] && muser=(--user=root)
    mariadb-install-db --no-defaults "${muser[@]}" --datadir="$mdir/data" \
        --auth-root-authentication-method=socket --skip-test-db >"$mdir/install.log" 2>&1 ||
        { cat "$mdir/install.log" >&2; return 1; }
    export TQ_TEST_MARIADB_SOCKET="$mdir/mysqld.sock"
    for _ in 1 2 3; do
        mport=$(tq_free_port)
        mariadbd --no-defaults "${muser[@]}" --datadir="$mdir/data" --bind-address=127.0.0.1 \
            --port="$mport" --socket="$TQ_TEST_MARIADB_SOCKET" --pid-file="$mdir/mysqld.pid" \
            --skip-name-resolve --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
            --max-connections=300 --character-set-server=utf8mb4 \
            --collation-server=utf8mb4_unicode_ci >"$mdir/server.log" 2>&1 &
        echo $! >"$mdir/server.pid"
        for _ in $(seq 1 100); do
            [ -S "$TQ_SERVERS_DIR/mariadb/mysqld.sock" ] && break
            kill -0 "$(cat "$mdir/server.pid")" 2>/dev/null || break
            sleep 0.1
        done
        [ -S "$TQ_TEST_MARIADB_SOCKET" ] && break
        mport=""
    done
    [ -n "$mport" ] || { cat "$mdir/server.log" >&2; return 1; }
    export TQ_TEST_MARIADB_PORT=$mport
    mariadb --no-defaults -u root --socket="$TQ_TEST_MARIADB_SOCKET" <<SQL
CREATE DATABASE tqtest;
CREATE USER '$TQ_TEST_DB_USER'@'127.0.0.1' IDENTIFIED BY '$TQ_TEST_DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$TQ_TEST_DB_USER'@'127.0.0.1' WITH GRANT OPTION;
SQL

    # The driver manager's test folder: the packaged drivers (without CommLog, which
    # leaves a file in /tmp per connection) and one data source per driver under test.
    cat >"$odbc/odbcinst.ini" <<INI
[PostgreSQL ANSI]
Description=PostgreSQL ODBC driver (ANSI version)
Driver=psqlodbca.so
Setup=libodbcpsqlS.so

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=psqlodbcw.so
Setup=libodbcpsqlS.so

[MariaDB Unicode]
Description=MariaDB Connector/ODBC (Unicode)
Driver=libmaodbc.so

[SQLite3]
Description=SQLite3 ODBC Driver
Driver=libsqlite3odbc.so
Setup=libsqlite3odbc.so
INI
    cat >"$odbc/odbc.ini" <<INI
[tq_pg]
Description=Tablequay tests: PostgreSQL (Unicode driver)
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$pgport
Database=tqtest
Username=$TQ_TEST_DB_USER
Password=$TQ_TEST_DB_PASSWORD

[tq_pg_ansi]
Description=Tablequay tests: PostgreSQL (ANSI driver)
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$pgport
Database=tqtest
Username=$TQ_TEST_DB_USER
Password=$TQ_TEST_DB_PASSWORD

[tq_mariadb]
Description=Tablequay tests: MariaDB
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$mport
Database=tqtest
User=$TQ_TEST_DB_USER
Password=$TQ_TEST_DB_PASSWORD
INI
    : >"$odbc/user-odbc.ini"
    export ODBCSYSINI="$odbc" ODBCINI="$odbc/user-odbc.ini"
    export TQ_TEST_PG_CONN="DSN=tq_pg" TQ_TEST_PG_ANSI_CONN="DSN=tq_pg_ansi"
    export TQ_TEST_MARIADB_CONN="DSN=tq_mariadb"
}

# Stops a process and waits until it is gone: politely first, then by force.
tq_stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

stop_servers() {
    local dir=${TQ_SERVERS_DIR:-}
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    if [ -f "$dir/pg/data/postmaster.pid" ]; then
        tq_as_postgres "$(tq_pg_bin)/pg_ctl" -D "$dir/pg/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
        # Still there (pg_ctl failed or timed out): stop the postmaster by its own pid file.
        if [ -f "$dir/pg/data/postmaster.pid" ]; then
            tq_stop_pid "$(head -1 "$dir/pg/data/postmaster.pid" 2>/dev/null)"
        fi
    fi
    local f
    for f in "$dir/mariadb/server.pid" "$dir/mariadb/mysqld.pid"; do
        [ -f "$f" ] && tq_stop_pid "$(cat "$f" 2>/dev/null)"
    done
    rm -rf "$dir"
    unset TQ_SERVERS_DIR
}
