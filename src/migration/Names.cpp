/*
 * Implements the naming rules with plain string edits; ShortDatabaseName cuts after the last "/"
 * and leaves the rest to BaseName.
 */
#include "migration/Names.h"

namespace tq::migration {

QString Quote(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CleanName(const QString& name) {
    QString clean = name;
    clean.remove(QLatin1Char('"'));
    // Characters that are unsafe or awkward in a file name on some platform.
    for (const QChar c : QStringLiteral("*&.,/\\'?"))
        clean.replace(c, QLatin1Char('_'));
    return clean;
}

QString ShortDatabaseName(const QString& databaseName) {
    // Without a "/", lastIndexOf gives -1 and mid(0) keeps the whole name, so "Sales.mdb" gives
    // "Sales".
    return BaseName(databaseName.mid(databaseName.lastIndexOf(QLatin1Char('/')) + 1));
}

QString BaseName(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace tq::migration
