#pragma once
// How table and column names are written into SQL and into file names.
#include <QString>

namespace tq::migration {

// An SQL delimited identifier: the name in double quotes, each double quote in it doubled.
QString Quote(const QString& name);

// The file-name form of a (quoted) table name: double quotes removed, and each of
// * & . , / \ ' ? replaced by "_". Everything else, any script included, stays.
QString CleanName(const QString& name);

} // namespace tq::migration
