#pragma once
// The ODBC source: a thin RAII layer over the unixODBC C API.
//
// Policies:
//  - Every connection uses SQL_DRIVER_NOPROMPT; a missing connection string is gathered
//    by the prompt callback given to Connect (the driver manager has no prompt here).
//  - Failures set Error() and ErrorMessage(); the message carries the driver's SQLSTATE.
//  - A connection string is never logged or shown: it may hold a password.
#include "RecordSet.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tq::odbc {

class OdbcDatabase {
public:
    using Prompt = std::function<std::optional<QString>()>;

    OdbcDatabase();
    ~OdbcDatabase();
    OdbcDatabase(const OdbcDatabase&) = delete;
    OdbcDatabase& operator=(const OdbcDatabase&) = delete;

    // The connection string; after Connect, the completed string that reconnects.
    void SetDataSource(const QString& connectString);
    QString DataSource() const;

    // Connects. With an empty data source the prompt gathers the string first;
    // a cancelled prompt (or none given) makes Connect return false.
    bool Connect(const Prompt& prompt = {});
    bool IsConnected() const;

    // SQLGetInfo as text (17 = SQL_DBMS_NAME).
    QString GetInfo(int infoType);
    QString DBMS();
    // SQL_DATABASE_NAME, kept after Close; empty before any connection.
    QString DatabaseName() const;
    // SQL_IDENTIFIER_QUOTE_CHAR; empty when the source reports none.
    QString IdentifierQuote() const;

    // One row per table-like object of the connected database: field 1 name, field 2 type.
    // Null on failure (Error() tells why).
    std::unique_ptr<RecordSet> TableSchema();
    // One row per column of the table: 1 name, 2 type code, 3 in primary key (its place in
    // the key, counted from 1; 0 when not in it), 4 does not accept nulls, 5 and 6 unused,
    // 7 the source's type name.
    std::unique_ptr<RecordSet> FieldSchema(const QString& tableName);
    // How a query names tableName: the catalog and the schema that the table list gives it,
    // each where the source lets a query name it, then the name; the name alone for a table
    // the list does not hold. Unquoted: the caller delimits each part. When the list cannot
    // be read, the name alone too, with the error set.
    QStringList TablePath(const QString& tableName);
    // What stands between the parts of a table's path (SQL_CATALOG_NAME_SEPARATOR).
    QString CatalogSeparator() const;
    // Runs a query and streams its rows in blocks. Null on failure. A statement without a
    // result gives an empty set.
    std::unique_ptr<RecordSet> SQLSelect(const QString& sql);
    // Runs a statement that returns no rows; false (and Error()) on failure. The source
    // connection stays in autocommit mode.
    bool SQLExecute(const QString& sql);

    bool Error() const;
    QString ErrorMessage() const;

    // Ends the connection. Record sets still open are closed with it.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The type code of an ODBC SQL data type (SQL_INTEGER and so on), as the table
// creation and the data copy understand it.
int TypeCodeFor(int sqlType, int columnSize, int decimalDigits);

} // namespace tq::odbc
