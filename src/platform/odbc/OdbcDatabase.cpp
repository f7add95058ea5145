#include "OdbcDatabase.h"

#include "ConnectionString.h"
#include "DriverLogs.h"
#include "MemoryRecordSet.h"
#include "OdbcCommon.h"
#include "OdbcRecordSet.h"

#include <map>
#include <odbcinst.h>
#include <set>
#include <string>

namespace tq::odbc {

using namespace detail;

namespace {

// Rows that psqlODBC keeps in memory per cursor fetch (UseDeclareFetch=1).
constexpr int kPostgresFetchRows = 2000;

// The driver library named by a connection string, directly or through its data source, as
// far as the driver manager's configuration tells it before connecting.
QString DriverLibraryFor(const QString& connectString) {
    char buf[1024] = {};
    QString driver = ConnectionStringValue(connectString, QStringLiteral("DRIVER"));
    if (driver.isNull()) {
        const QString dsn = ConnectionStringValue(connectString, QStringLiteral("DSN"));
        if (dsn.isEmpty())
            return {};
        SQLGetPrivateProfileString(dsn.toUtf8().constData(), "Driver", "", buf, sizeof buf,
                                   "odbc.ini");
        driver = QString::fromUtf8(buf);
    }
    if (driver.isEmpty() || driver.contains(QLatin1Char('/')) ||
        driver.endsWith(QLatin1String(".so")))
        return driver;
    buf[0] = 0;
    SQLGetPrivateProfileString(driver.toUtf8().constData(), "Driver", "", buf, sizeof buf,
                               "odbcinst.ini");
    return buf[0] ? QString::fromUtf8(buf) : driver;
}

// The connection string with the settings that make the driver stream a result instead of
// holding all of it, keep a source file from being created, and keep a protocol log out of
// /tmp, each only when the string does not set it already.
QString WithDriverSettings(QString cs, DriverKind kind) {
    auto add = [&cs](const char* key, const QString& value) {
        if (!ConnectionStringValue(cs, QLatin1String(key)).isNull())
            return;
        if (!cs.isEmpty() && !cs.endsWith(QLatin1Char(';')))
            cs += QLatin1Char(';');
        cs += QLatin1String(key) + QLatin1Char('=') + value;
    };
    if (kind == DriverKind::PostgreSQL) {
        add("UseDeclareFetch", QStringLiteral("1"));
        add("Fetch", QString::number(kPostgresFetchRows));
        add("CommLog", QStringLiteral("0"));
    } else if (kind == DriverKind::SQLite) {
        add("StepAPI", QStringLiteral("1"));
        add("NoCreat", QStringLiteral("1"));
    }
    return cs;
}

bool IsStringInfo(int type) {
    static const std::set<int> strings = {SQL_DATA_SOURCE_NAME,
                                          SQL_DRIVER_NAME,
                                          SQL_DRIVER_VER,
                                          SQL_ODBC_VER,
                                          SQL_ROW_UPDATES,
                                          SQL_SERVER_NAME,
                                          SQL_SEARCH_PATTERN_ESCAPE,
                                          SQL_DATABASE_NAME,
                                          SQL_DBMS_NAME,
                                          SQL_DBMS_VER,
                                          SQL_ACCESSIBLE_TABLES,
                                          SQL_ACCESSIBLE_PROCEDURES,
                                          SQL_PROCEDURES,
                                          SQL_DATA_SOURCE_READ_ONLY,
                                          SQL_EXPRESSIONS_IN_ORDERBY,
                                          SQL_IDENTIFIER_QUOTE_CHAR,
                                          SQL_MULT_RESULT_SETS,
                                          SQL_MULTIPLE_ACTIVE_TXN,
                                          SQL_OUTER_JOINS,
                                          SQL_SCHEMA_TERM,
                                          SQL_PROCEDURE_TERM,
                                          SQL_CATALOG_NAME_SEPARATOR,
                                          SQL_CATALOG_TERM,
                                          SQL_TABLE_TERM,
                                          SQL_USER_NAME,
                                          SQL_INTEGRITY,
                                          SQL_DRIVER_ODBC_VER,
                                          SQL_COLUMN_ALIAS,
                                          SQL_KEYWORDS,
                                          SQL_ORDER_BY_COLUMNS_IN_SELECT,
                                          SQL_SPECIAL_CHARACTERS,
                                          SQL_MAX_ROW_SIZE_INCLUDES_LONG,
                                          SQL_NEED_LONG_DATA_LEN,
                                          SQL_LIKE_ESCAPE_CLAUSE,
                                          SQL_CATALOG_NAME,
                                          SQL_COLLATION_SEQ,
                                          SQL_DESCRIBE_PARAMETER,
                                          SQL_XOPEN_CLI_YEAR,
                                          SQL_DM_VER};
    return strings.count(type) != 0;
}

QString InfoText(SQLHDBC h, int type, bool* ok = nullptr) {
    SQLWCHAR buf[2048] = {};
    SQLSMALLINT len = 0;
    const SQLRETURN rc =
        SQLGetInfoW(h, SQLUSMALLINT(type), buf, SQLSMALLINT(sizeof buf - sizeof(SQLWCHAR)), &len);
    if (ok)
        *ok = Ok(rc);
    if (!Ok(rc))
        return {};
    const qsizetype chars =
        qBound<qsizetype>(0, len / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(buf)) - 1);
    return FromW(buf, chars);
}

// Reads every row of a catalog call's result as text (NULL as nullopt).
bool ReadCatalogRows(SQLHSTMT h, bool wide, std::vector<MemoryRecordSet::Row>& rows,
                     QString* error) {
    SQLSMALLINT cols = 0;
    if (!Ok(SQLNumResultCols(h, &cols))) {
        *error = Diagnostics(SQL_HANDLE_STMT, h);
        return false;
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc)) {
            *error = Diagnostics(SQL_HANDLE_STMT, h);
            return false;
        }
        MemoryRecordSet::Row row(cols);
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            QByteArray value;
            std::u16string wideValue; // converted once whole: a piece may end inside a pair
            bool isNull = false;
            for (;;) {
                SQLWCHAR buf[2048];
                SQLLEN ind = 0;
                const SQLRETURN g = SQLGetData(h, SQLUSMALLINT(c), wide ? SQL_C_WCHAR : SQL_C_CHAR,
                                               buf, sizeof buf, &ind);
                if (g == SQL_NO_DATA)
                    break;
                if (!Ok(g)) {
                    *error = Diagnostics(SQL_HANDLE_STMT, h);
                    return false;
                }
                if (ind == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                const SQLLEN room = SQLLEN(sizeof buf) - (wide ? 2 : 1);
                const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
                if (wide)
                    wideValue.append(reinterpret_cast<const char16_t*>(buf), size_t(got / 2));
                else
                    value.append(reinterpret_cast<const char*>(buf), got);
                if (got == ind)
                    break;
            }
            if (wide)
                AppendUtf16AsUtf8(value, wideValue.data(), qsizetype(wideValue.size()));
            if (!isNull)
                row[c - 1] = value;
        }
        rows.push_back(std::move(row));
    }
}

QString Text(const std::optional<QByteArray>& v) {
    return v ? QString::fromUtf8(*v) : QString();
}

// The name arguments of one catalog call, kept alive for the call: UTF-16 for the wide entry
// points, UTF-8 for the narrow ones. sqliteodbc's wide form mangles characters outside the
// Basic Multilingual Plane, while its narrow form takes and gives UTF-8 as SQLite holds it.
class CatalogArgs {
public:
    CatalogArgs(bool narrow, std::initializer_list<std::optional<QString>> args)
        : mNarrow(narrow), mArgs(args) {
        for (const auto& a : mArgs)
            mUtf8.push_back(a ? a->toUtf8() : QByteArray());
    }
    SQLWCHAR* W(size_t i) const { return mArgs[i] ? detail::W(*mArgs[i]) : nullptr; }
    SQLCHAR* N(size_t i) {
        return mArgs[i] ? reinterpret_cast<SQLCHAR*>(mUtf8[i].data()) : nullptr;
    }
    SQLSMALLINT Len(size_t i) const { return mArgs[i] ? SQL_NTS : 0; }
    bool Narrow() const { return mNarrow; }

private:
    bool mNarrow;
    std::vector<std::optional<QString>> mArgs;
    std::vector<QByteArray> mUtf8;
};

SQLRETURN CallTables(SQLHSTMT h, CatalogArgs a) {
    return a.Narrow()
               ? SQLTables(h, a.N(0), a.Len(0), a.N(1), a.Len(1), a.N(2), a.Len(2), nullptr, 0)
               : SQLTablesW(h, a.W(0), a.Len(0), a.W(1), a.Len(1), a.W(2), a.Len(2), nullptr, 0);
}
SQLRETURN CallColumns(SQLHSTMT h, CatalogArgs a) {
    return a.Narrow()
               ? SQLColumns(h, a.N(0), a.Len(0), a.N(1), a.Len(1), a.N(2), a.Len(2), nullptr, 0)
               : SQLColumnsW(h, a.W(0), a.Len(0), a.W(1), a.Len(1), a.W(2), a.Len(2), nullptr, 0);
}
SQLRETURN CallPrimaryKeys(SQLHSTMT h, CatalogArgs a) {
    return a.Narrow() ? SQLPrimaryKeys(h, a.N(0), a.Len(0), a.N(1), a.Len(1), a.N(2), a.Len(2))
                      : SQLPrimaryKeysW(h, a.W(0), a.Len(0), a.W(1), a.Len(1), a.W(2), a.Len(2));
}

std::optional<QString> Given(bool given, const QString& s) {
    return given ? std::optional<QString>(s) : std::nullopt;
}

} // namespace

struct OdbcDatabase::Impl {
    QString dataSource;
    QString dbms;
    QString databaseName;
    QString quote;
    QString escape;             // SQL_SEARCH_PATTERN_ESCAPE
    QString catalog;            // the current catalog, when the source has catalogs
    bool wideCatalog = true;    // catalog answers read as SQL_C_WCHAR
    bool narrowCatalog = false; // catalog calls made through the narrow (UTF-8) entry points
    std::shared_ptr<Connection> conn;
    QString error;

    bool Connected() const { return conn && conn->connected; }
    // Connects with cs, again with the settings of the driver that answered when they
    // differ from those the configuration led to expect; false with the error set.
    bool Open(const QString& cs);
    // One connection attempt with the string use; null with the error set. completed gets
    // the driver's completed string, when it gave one that fits.
    std::shared_ptr<Connection> DriverConnect(const QString& use, QString& completed);
    // What the queries and catalog calls need to know of the connected source.
    void ReadConnectionFacts();
    std::shared_ptr<Statement> NewStatement() {
        QString e;
        auto st = conn ? conn->NewStatement(&e) : nullptr;
        if (!st)
            error = e.isEmpty() ? QStringLiteral("[08003] The connection is not open.") : e;
        return st;
    }
    // A name as a search pattern that matches only itself: "_" and "%" escaped, and the
    // escape character too, except with psqlODBC, which then finds nothing. The callers
    // still keep only the rows whose name is equal, for drivers that match more.
    QString Pattern(const QString& name) const {
        if (escape.isEmpty())
            return name;
        QString out;
        for (const QChar ch : name) {
            if (ch == QLatin1Char('_') || ch == QLatin1Char('%') ||
                (ch == escape.front() && conn->kind != DriverKind::PostgreSQL))
                out += escape.front();
            out += ch;
        }
        return out;
    }
    // The tables of the current catalog.
    bool Tables(std::vector<MemoryRecordSet::Row>& rows);
    // PostgreSQL lists the tables of every schema, but a query names a table without its
    // schema (as listed), and so reaches only the one the search path finds first: the
    // (schema, name) pairs that their unqualified names reach. Asked once per connection:
    // the search path is the connection's own, and every table's description asks again.
    const std::set<std::pair<QString, QString>>* Visible();
    std::optional<std::set<std::pair<QString, QString>>> visible;
    // Every table of the listing, asked once per connection (and again for a name it does not
    // hold): psqlODBC's catalog calls given a table name without its schema look only in
    // current_schema(), so a table is found in the listing and then described in the schema
    // that the listing gave it.
    std::optional<std::vector<MemoryRecordSet::Row>> listed;
    // Null with the error set when the listing could not be read, or (notListed true) when
    // it does not hold the name.
    const MemoryRecordSet::Row* Listed(const QString& tableName, bool* notListed = nullptr);
    QString catalogSeparator;  // SQL_CATALOG_NAME_SEPARATOR
    bool catalogInDML = false; // a query may name a table's catalog before it
    bool schemaInDML = false;  // ... and its schema
    // Runs a statement directly; the statement, or null with the error set.
    std::shared_ptr<Statement> Execute(const QString& sql) {
        error.clear();
        auto st = NewStatement();
        if (!st)
            return nullptr;
        // MariaDB's driver holds the whole result in the client whatever the cursor, so a
        // scrollable one costs nothing and lets the record set read an overflowed row again.
        if (conn->kind == DriverKind::MariaDB)
            st->scrollable = Ok(SQLSetStmtAttr(st->h, SQL_ATTR_CURSOR_TYPE,
                                               reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
        SQLRETURN rc;
        if (conn->kind == DriverKind::SQLite) {
            // sqliteodbc turns a surrogate pair of the wide form into garbage; its narrow
            // form takes UTF-8 as it is.
            QByteArray utf8 = sql.toUtf8();
            rc = SQLExecDirect(st->h, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS);
        } else {
            rc = SQLExecDirectW(st->h, W(sql), SQL_NTS);
        }
        if (!Ok(rc) && rc != SQL_NO_DATA) {
            error = Diagnostics(SQL_HANDLE_STMT, st->h);
            return nullptr;
        }
        return st;
    }
};

bool OdbcDatabase::Impl::Tables(std::vector<MemoryRecordSet::Row>& rows) {
    auto st = NewStatement();
    if (!st)
        return false;
    // MariaDB lists the tables of every database it can see unless asked for one.
    const SQLRETURN rc =
        CallTables(st->h, CatalogArgs(narrowCatalog, {Given(!catalog.isEmpty(), catalog), {}, {}}));
    if (!Ok(rc)) {
        error = Diagnostics(SQL_HANDLE_STMT, st->h);
        return false;
    }
    std::vector<MemoryRecordSet::Row> all;
    if (!ReadCatalogRows(st->h, wideCatalog, all, &error))
        return false;
    st->Free();
    const std::set<std::pair<QString, QString>>* reached = nullptr;
    if (conn->kind == DriverKind::PostgreSQL && !(reached = Visible()))
        return false;
    for (auto& r : all) {
        if (r.size() < 4)
            continue;
        // SQLite's own tables (sqlite_sequence, sqlite_stat1...) cannot be created elsewhere:
        // SQLite reserves names that begin so, in any letter case.
        if (conn->kind == DriverKind::SQLite &&
            Text(r[2]).startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (!catalog.isEmpty() && r[0] && Text(r[0]) != catalog)
            continue;
        if (reached && !reached->count({Text(r[1]), Text(r[2])}))
            continue;
        rows.push_back(std::move(r));
    }
    return true;
}

const MemoryRecordSet::Row* OdbcDatabase::Impl::Listed(const QString& tableName, bool* notListed) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!listed || attempt == 1) {
            std::vector<MemoryRecordSet::Row> rows;
            if (!Tables(rows))
                return nullptr;
            listed = std::move(rows);
        }
        for (const auto& t : *listed)
            if (Text(t[2]) == tableName)
                return &t;
    }
    error = QStringLiteral("[42S02] There is no table \"%1\".").arg(tableName);
    if (notListed)
        *notListed = true;
    return nullptr;
}

const std::set<std::pair<QString, QString>>* OdbcDatabase::Impl::Visible() {
    if (visible)
        return &*visible;
    auto st = Execute(QStringLiteral(
        "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE pg_catalog.pg_table_is_visible(c.oid) AND "
        "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'"));
    if (!st)
        return nullptr;
    std::vector<MemoryRecordSet::Row> rows;
    if (!ReadCatalogRows(st->h, wideCatalog, rows, &error))
        return nullptr;
    visible.emplace();
    for (const auto& r : rows)
        if (r.size() == 2)
            visible->insert({Text(r[0]), Text(r[1])});
    return &*visible;
}

OdbcDatabase::OdbcDatabase() : d(std::make_unique<Impl>()) {}
OdbcDatabase::~OdbcDatabase() {
    Close();
}

void OdbcDatabase::SetDataSource(const QString& connectString) {
    d->dataSource = connectString;
}
QString OdbcDatabase::DataSource() const {
    return d->dataSource;
}

bool OdbcDatabase::Connect(const Prompt& prompt) {
    KeepDriverLogsOff(); // before the driver's configuration is first read
    Close();
    d->error.clear();
    QString cs = d->dataSource;
    if (cs.trimmed().isEmpty()) {
        if (!prompt) {
            d->error = QStringLiteral("[IM002] No data source was given.");
            return false;
        }
        const std::optional<QString> chosen = prompt();
        if (!chosen || chosen->trimmed().isEmpty())
            return false; // cancelled: not an error
        cs = *chosen;
    }
    if (!d->Open(cs))
        return false;
    d->ReadConnectionFacts();
    return true;
}

bool OdbcDatabase::Impl::Open(const QString& cs) {
    DriverKind kind = KindOfDriverLibrary(DriverLibraryFor(cs));
    // A second attempt only when the driver turns out to be another than the configuration
    // said and it needs other settings.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString use = WithDriverSettings(cs, kind);
        QString completed;
        auto attempted = DriverConnect(use, completed);
        if (!attempted)
            return false;
        const DriverKind actual = KindOfDriverLibrary(InfoText(attempted->h, SQL_DRIVER_NAME));
        if (actual != kind && attempt == 0 && WithDriverSettings(cs, actual) != use) {
            kind = actual;
            continue; // the attempt disconnects as it goes
        }
        attempted->kind = actual;
        conn = std::move(attempted);
        // The completed string must reconnect: the driver's own answer when it names the data
        // source or the driver (the SQLite3 driver's does not), else the string that worked.
        if (ConnectionStringValue(completed, QStringLiteral("DSN")).isEmpty() &&
            ConnectionStringValue(completed, QStringLiteral("DRIVER")).isEmpty())
            completed = use;
        dataSource = WithDriverSettings(completed, actual);
        break;
    }
    return true;
}

std::shared_ptr<Connection> OdbcDatabase::Impl::DriverConnect(const QString& use,
                                                              QString& completed) {
    auto attempt = std::make_shared<Connection>();
    attempt->env = std::make_shared<Environment>();
    if (attempt->env->h == SQL_NULL_HENV ||
        !Ok(SQLAllocHandle(SQL_HANDLE_DBC, attempt->env->h, &attempt->h))) {
        attempt->h = SQL_NULL_HDBC;
        error = QStringLiteral("[HY001] The ODBC driver manager could not be started.");
        return nullptr;
    }
    SQLSetConnectAttrW(attempt->h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(20), 0);
    std::vector<SQLWCHAR> out(8192);
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(attempt->h, nullptr, W(use), SQL_NTS, out.data(),
                                           SQLSMALLINT(out.size()), &outLen, SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
        error = Diagnostics(SQL_HANDLE_DBC, attempt->h);
        if (error.isEmpty())
            error = QStringLiteral("[08001] Could not connect to the data source.");
        return nullptr;
    }
    attempt->connected = true;
    if (outLen > 0 && outLen < SQLSMALLINT(out.size()))
        completed = FromW(out.data(), outLen);
    return attempt;
}

void OdbcDatabase::Impl::ReadConnectionFacts() {
    SQLHDBC h = conn->h;
    dbms = InfoText(h, SQL_DBMS_NAME);
    databaseName = InfoText(h, SQL_DATABASE_NAME);
    quote = InfoText(h, SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    escape = InfoText(h, SQL_SEARCH_PATTERN_ESCAPE);
    wideCatalog = !InfoText(h, SQL_DRIVER_NAME).contains(QLatin1String("psqlodbca"));
    narrowCatalog = conn->kind == DriverKind::SQLite;
    if (narrowCatalog)
        wideCatalog = false;
    // Where a query may qualify a table name: catalogs named at the start only.
    SQLUINTEGER usage = 0;
    SQLUSMALLINT location = 0;
    catalogInDML = Ok(SQLGetInfoW(h, SQL_CATALOG_USAGE, &usage, sizeof usage, nullptr)) &&
                   (usage & SQL_CU_DML_STATEMENTS) &&
                   Ok(SQLGetInfoW(h, SQL_CATALOG_LOCATION, &location, sizeof location, nullptr)) &&
                   location == SQL_CL_START;
    usage = 0;
    schemaInDML = Ok(SQLGetInfoW(h, SQL_SCHEMA_USAGE, &usage, sizeof usage, nullptr)) &&
                  (usage & SQL_SU_DML_STATEMENTS);
    catalogSeparator = InfoText(h, SQL_CATALOG_NAME_SEPARATOR);
    if (catalogSeparator.isEmpty())
        catalogSeparator = QStringLiteral(".");
    catalog.clear();
    if (InfoText(h, SQL_CATALOG_NAME) == QLatin1String("Y")) {
        SQLWCHAR cat[512] = {};
        SQLINTEGER len = 0;
        if (Ok(SQLGetConnectAttrW(h, SQL_ATTR_CURRENT_CATALOG, cat, sizeof cat - 2, &len)))
            catalog =
                FromW(cat, qBound<qsizetype>(0, qsizetype(len) / 2, qsizetype(std::size(cat)) - 1));
    }
}

bool OdbcDatabase::IsConnected() const {
    return d->Connected();
}

QString OdbcDatabase::GetInfo(int infoType) {
    d->error.clear();
    if (!d->Connected()) {
        d->error = QStringLiteral("[08003] The connection is not open.");
        return {};
    }
    if (IsStringInfo(infoType)) {
        bool ok = false;
        QString s = InfoText(d->conn->h, infoType, &ok);
        if (!ok)
            d->error = Diagnostics(SQL_HANDLE_DBC, d->conn->h);
        return s;
    }
    // Numeric answers are 16 or 32 bits wide; the zeroed upper half reads the same.
    SQLUINTEGER value = 0;
    if (!Ok(SQLGetInfoW(d->conn->h, SQLUSMALLINT(infoType), &value, sizeof value, nullptr))) {
        d->error = Diagnostics(SQL_HANDLE_DBC, d->conn->h);
        return {};
    }
    return QString::number(value);
}

QString OdbcDatabase::DBMS() {
    return d->dbms;
}
QString OdbcDatabase::DatabaseName() const {
    return d->databaseName;
}
QString OdbcDatabase::IdentifierQuote() const {
    return d->quote;
}

std::unique_ptr<RecordSet> OdbcDatabase::TableSchema() {
    d->error.clear();
    std::vector<MemoryRecordSet::Row> tables;
    if (!d->Tables(tables))
        return nullptr;
    std::vector<MemoryRecordSet::Row> rows;
    rows.reserve(tables.size());
    for (auto& t : tables)
        rows.push_back({t[2], t[3], t[1], t[0]});
    return std::make_unique<MemoryRecordSet>(
        std::vector<MemoryRecordSet::Field>{{QStringLiteral("TABLE_NAME"), 5},
                                            {QStringLiteral("TABLE_TYPE"), 5},
                                            {QStringLiteral("TABLE_SCHEM"), 5},
                                            {QStringLiteral("TABLE_CAT"), 5}},
        std::move(rows), d->quote);
}

std::unique_ptr<RecordSet> OdbcDatabase::FieldSchema(const QString& tableName) {
    d->error.clear();
    // Find the table first, for its schema: a name may stand in several schemas, and the
    // columns of only one table are wanted.
    const MemoryRecordSet::Row* table = d->Listed(tableName);
    if (!table)
        return nullptr;
    const std::optional<QByteArray> cat = (*table)[0], schema = (*table)[1];
    QString catText = Text(cat), schemaText = Text(schema);
    QString schemaPattern = d->Pattern(schemaText), namePattern = d->Pattern(tableName),
            name = tableName;

    auto st = d->NewStatement();
    if (!st)
        return nullptr;
    if (!Ok(CallColumns(st->h, CatalogArgs(d->narrowCatalog,
                                           {Given(bool(cat), catText),
                                            Given(bool(schema), schemaPattern), namePattern})))) {
        d->error = Diagnostics(SQL_HANDLE_STMT, st->h);
        return nullptr;
    }
    std::vector<MemoryRecordSet::Row> columns;
    if (!ReadCatalogRows(st->h, d->wideCatalog, columns, &d->error))
        return nullptr;
    st->Free();

    std::map<QString, QByteArray> keys; // key column -> its place in the key (KEY_SEQ)
    auto ks = d->NewStatement();
    if (!ks)
        return nullptr;
    if (Ok(CallPrimaryKeys(
            ks->h, CatalogArgs(d->narrowCatalog, {Given(bool(cat), catText),
                                                  Given(bool(schema), schemaText), name})))) {
        std::vector<MemoryRecordSet::Row> pk;
        QString ignored;
        if (ReadCatalogRows(ks->h, d->wideCatalog, pk, &ignored))
            for (const auto& k : pk)
                if (k.size() > 4 && Text(k[2]) == tableName)
                    keys[Text(k[3])] = Text(k[4]).toInt() > 0 ? Text(k[4]).toUtf8() : "1";
    }

    auto flag = [](bool b) { return std::optional<QByteArray>(b ? "1" : "0"); };
    std::vector<MemoryRecordSet::Row> rows;
    for (const auto& c : columns) {
        if (c.size() < 11 || Text(c[2]) != tableName || (schema && Text(c[1]) != schemaText))
            continue;
        const QString colName = Text(c[3]);
        const int sqlType = Text(c[4]).toInt();
        const int size = Text(c[6]).toInt();
        const int digits = Text(c[8]).toInt();
        const int code = TypeCodeFor(sqlType, size, digits);
        const auto key = keys.find(colName);
        rows.push_back({c[3], QByteArray::number(code),
                        key == keys.end() ? flag(false) : std::optional<QByteArray>(key->second),
                        flag(Text(c[10]).toInt() == SQL_NO_NULLS), c[6], c[8], c[5], c[4]});
    }
    return std::make_unique<MemoryRecordSet>(
        std::vector<MemoryRecordSet::Field>{{QStringLiteral("COLUMN_NAME"), 5},
                                            {QStringLiteral("TYPE_CODE"), 3},
                                            {QStringLiteral("PRIMARY_KEY"), 12},
                                            {QStringLiteral("NOT_NULL"), 12},
                                            {QStringLiteral("COLUMN_SIZE"), 3},
                                            {QStringLiteral("DECIMAL_DIGITS"), 3},
                                            {QStringLiteral("TYPE_NAME"), 5},
                                            {QStringLiteral("DATA_TYPE"), 3}},
        std::move(rows), d->quote);
}

QStringList OdbcDatabase::TablePath(const QString& tableName) {
    d->error.clear();
    QStringList path;
    bool notListed = false;
    if (const MemoryRecordSet::Row* table = d->Listed(tableName, &notListed)) {
        if (d->catalogInDML && (*table)[0] && !(*table)[0]->isEmpty())
            path << Text((*table)[0]);
        if (d->schemaInDML && (*table)[1] && !(*table)[1]->isEmpty())
            path << Text((*table)[1]);
    } else if (notListed) {
        d->error.clear(); // a table not listed is named as it is; the query says the rest
    }
    return path << tableName;
}

QString OdbcDatabase::CatalogSeparator() const {
    return d->catalogSeparator;
}

std::unique_ptr<RecordSet> OdbcDatabase::SQLSelect(const QString& sql) {
    auto st = d->Execute(sql);
    if (!st)
        return nullptr;
    return OdbcRecordSet::Open(d->conn, std::move(st), d->quote, &d->error);
}

bool OdbcDatabase::SQLExecute(const QString& sql) {
    return d->Execute(sql) != nullptr;
}

bool OdbcDatabase::Error() const {
    return !d->error.isEmpty();
}
QString OdbcDatabase::ErrorMessage() const {
    return d->error;
}

void OdbcDatabase::Close() {
    d->visible.reset();
    d->listed.reset();
    if (d->conn) {
        d->conn->Disconnect();
        d->conn.reset();
    }
}

} // namespace tq::odbc
