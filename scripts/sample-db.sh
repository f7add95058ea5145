#!/usr/bin/env bash
# Makes a small sample SQLite database and registers it as the user data source
# "Tablequay Sample", so a migration can be tried without any server. A data source of that
# name that exists already (user or system) is left exactly as it is, and so is an existing
# sample file.
set -euo pipefail

DSN="Tablequay Sample"
if odbcinst -q -s -n "$DSN" >/dev/null 2>&1; then
    exit 0
fi

DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/Tablequay"
FILE="$DATA_DIR/Tablequay Sample.sqlite"
mkdir -p "$DATA_DIR"
if [ ! -e "$FILE" ]; then
    tmp=$(mktemp "$DATA_DIR/.sample.XXXXXX")
    sqlite3 "$tmp" <<'SQL'
CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name VARCHAR(60) NOT NULL,
    city VARCHAR(40),
    joined DATE
);
INSERT INTO customers VALUES
    (1, 'Ana Müller', 'Zürich', '2021-03-14'),
    (2, 'Björn Ødegård', NULL, '2022-11-02'),
    (3, '山田 太郎', '東京', NULL),
    (4, 'Zoë O''Brien', 'Dublin', '2023-07-30');
CREATE TABLE products (
    sku CHAR(8) NOT NULL PRIMARY KEY,
    title TEXT NOT NULL,
    price DOUBLE,
    picture BLOB
);
INSERT INTO products VALUES
    ('TQ-0001', 'Crème brûlée torch', 24.5, X'89504E470D0A1A0A0000000D49484452'),
    ('TQ-0002', 'Café au lait bowl ☕', 9.95, NULL),
    ('TQ-0003', 'Ψ-shaped bottle opener', NULL, X'00FF00FF');
CREATE TABLE orders (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    sku CHAR(8) NOT NULL REFERENCES products(sku),
    quantity INTEGER NOT NULL,
    ordered TIMESTAMP NOT NULL,
    note TEXT
);
INSERT INTO orders (customer_id, sku, quantity, ordered, note) VALUES
    (1, 'TQ-0001', 1, '2024-01-05 10:15:00', 'Gift wrap, please'),
    (1, 'TQ-0002', 4, '2024-01-05 10:15:00', NULL),
    (3, 'TQ-0003', 2, '2024-02-29 23:59:59', 'Tab	inside and a
line break'),
    (4, 'TQ-0002', 1, '2024-03-01 08:00:00', '');
CREATE VIEW order_totals AS
    SELECT o.id, c.name, o.quantity * p.price AS total
    FROM orders o JOIN customers c ON c.id = o.customer_id JOIN products p ON p.sku = o.sku;
SQL
    mv "$tmp" "$FILE"
fi

odbcinst -i -s -h -r >/dev/null <<INI
[$DSN]
Description=Tablequay sample database (SQLite)
Driver=SQLite3
Database=$FILE
INI
echo "Registered the ODBC data source \"$DSN\" ($FILE)."
