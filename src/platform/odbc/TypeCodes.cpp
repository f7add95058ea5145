#include "OdbcDatabase.h"

#include <sqlext.h>

namespace tq::odbc {

// The type code of each ODBC SQL type, as the table creation and the data copy read them:
//
//   ODBC SQL type                                       code
//   TINYINT                                             1
//   SMALLINT                                            2
//   INTEGER                                             3
//   CHAR, WCHAR                                         4
//   VARCHAR, WVARCHAR, LONGVARCHAR, WLONGVARCHAR, GUID  5
//   REAL                                                6
//   FLOAT, DOUBLE                                       7
//   DATE                                                8
//   TIME                                                9
//   TIMESTAMP                                           10
//   BIT                                                 12
//   DECIMAL, NUMERIC                                    13 (scale 0, precision 1..18: 19)
//   BINARY, VARBINARY                                   14
//   LONGVARBINARY                                       16
//   BIGINT                                              19
//   anything else                                       0
//
// Both the ODBC 3 codes of the date and time types and their ODBC 2 codes are accepted,
// since drivers answer in either. A whole-number decimal that fits 64 bits is an integer.
int TypeCodeFor(int sqlType, int columnSize, int decimalDigits) {
    switch (sqlType) {
    case SQL_TINYINT:
        return 1;
    case SQL_SMALLINT:
        return 2;
    case SQL_INTEGER:
        return 3;
    case SQL_CHAR:
    case SQL_WCHAR:
        return 4;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
        return 5;
    case SQL_REAL:
        return 6;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return 7;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return 8;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return 9;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return 10;
    case SQL_BIT:
        return 12;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return (decimalDigits == 0 && columnSize >= 1 && columnSize <= 18) ? 19 : 13;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return 14;
    case SQL_LONGVARBINARY:
        return 16;
    case SQL_BIGINT:
        return 19;
    default:
        return 0;
    }
}

} // namespace tq::odbc
