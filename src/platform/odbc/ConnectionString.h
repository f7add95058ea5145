#pragma once
// ODBC connection strings: "KEY=value;KEY={value with ; or }}};..." as the driver manager
// reads them. Values holding ";", "{" or "}" (or leading/trailing blanks) are braced, with
// every "}" doubled, so that they reach the driver unchanged.
#include <QList>
#include <QPair>
#include <QString>

namespace tq::odbc {

using ConnectionAttributes = QList<QPair<QString, QString>>;

// The value as it must be written after "KEY=".
QString ConnectionValue(const QString& value);
// Builds "K1=v1;K2=v2" from the pairs in order; pairs with an empty key are left out.
QString BuildConnectionString(const ConnectionAttributes& attributes);
// Splits a connection string into its pairs, undoing the bracing.
ConnectionAttributes ParseConnectionString(const QString& connectString);
// The value of key (compared without regard to letter case), or a null string.
QString ConnectionStringValue(const QString& connectString, const QString& key);

} // namespace tq::odbc
