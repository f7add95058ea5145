/*
 * Lists the driver manager's data sources and installed drivers, each through an Environment of
 * its own. When that environment cannot be allocated, the result is empty. Each listing starts
 * with a FIRST direction and then asks with SQL_FETCH_NEXT until a call does not succeed, which
 * SQL_NO_DATA at the end also ends.
 */
#include "DriverManager.h"

#include "OdbcCommon.h"

namespace tq::odbc {

using namespace detail;

std::vector<DataSourceEntry> DataSources() {
    std::vector<DataSourceEntry> out;
    Environment env;
    if (env.h == SQL_NULL_HENV)
        return out;
    // There are two passes, user sources first and then system ones. The pass being run sets the
    // system flag of each entry.
    for (const SQLUSMALLINT first :
         {SQLUSMALLINT(SQL_FETCH_FIRST_USER), SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
        SQLUSMALLINT direction = first;
        for (;;) {
            SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
            SQLWCHAR description[1024];
            SQLSMALLINT nameLen = 0, descriptionLen = 0;
            // A failure ends only the current pass. A truncated answer (SQL_SUCCESS_WITH_INFO) is
            // still kept, cut to the buffer.
            if (!Ok(SQLDataSourcesW(env.h, direction, name, SQLSMALLINT(std::size(name)), &nameLen,
                                    description, SQLSMALLINT(std::size(description)),
                                    &descriptionLen)))
                break;
            // FromW stops at the terminator, so the reported lengths are not needed here.
            out.push_back({FromW(name, qsizetype(std::size(name)) - 1),
                           FromW(description, qsizetype(std::size(description)) - 1),
                           first == SQL_FETCH_FIRST_SYSTEM});
            direction = SQL_FETCH_NEXT;
        }
    }
    return out;
}

std::vector<DriverEntry> Drivers() {
    std::vector<DriverEntry> out;
    Environment env;
    if (env.h == SQL_NULL_HENV)
        return out;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[512];
        SQLWCHAR attributes[4096];
        SQLSMALLINT nameLen = 0, attributesLen = 0;
        if (!Ok(SQLDriversW(env.h, direction, name, SQLSMALLINT(std::size(name)), &nameLen,
                            attributes, SQLSMALLINT(std::size(attributes)), &attributesLen)))
            break;
        DriverEntry e{FromW(name, qsizetype(std::size(name)) - 1), {}};
        // The attributes are "key=value" strings one after another, each ending in a NUL,
        // the whole list ending in a second NUL.
        const qsizetype total =
            qBound<qsizetype>(0, qsizetype(attributesLen), qsizetype(std::size(attributes)) - 1);
        qsizetype start = 0;
        // Going up to total flushes a last entry that has no terminator. For "A=1\0B=2\0\0" with
        // total 9, the loop takes "A=1" and "B=2", then stops at the double NUL.
        for (qsizetype i = 0; i <= total; ++i)
            if (i == total || attributes[i] == 0) {
                // Empty pieces between terminators are skipped.
                if (i > start)
                    e.attributes << QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(attributes + start), i - start);
                start = i + 1;
                if (i + 1 < total && attributes[i + 1] == 0)
                    break;
            }
        out.push_back(std::move(e));
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

} // namespace tq::odbc
