#pragma once
// Names: how tables and columns are written into SQL and file names, and the short names
// of databases and files that the window shows and proposes.
#include <QString>

namespace tq::migration {

// An SQL delimited identifier: the name in double quotes, each double quote in it doubled.
QString Quote(const QString& name);

// The file-name form of a (quoted) table name: double quotes removed, and each of
// * & . , / \ ' ? replaced by "_". Everything else, any script included, stays.
QString CleanName(const QString& name);

// The short name of a source database: the part after the last "/" (only "/" separates
// folders) and before the first "." that follows. "/Volumes/Data/Sales.mdb" gives "Sales".
QString ShortDatabaseName(const QString& databaseName);

// A file's name up to, not including, its first "."; the whole name when it has none.
QString BaseName(const QString& fileName);

} // namespace tq::migration
