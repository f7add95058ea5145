/*
 * Keeps a run's output file names distinct, writes bytes until the device takes them all or says
 * why not, and removes files that an earlier run left for tables that get none now. Both naming
 * paths clean the table name and claim through the same FileNames. A table that writes nothing
 * therefore still reserves its name, and later tables shift around it.
 */
#include "migration/OutputFiles.h"

#include "migration/MigrationReporter.h"
#include "migration/Names.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

namespace tq::migration {

namespace {

// The log line for a table whose file could not take its own name.
QString OtherFileNameLine(const QString& kind, const QString& q, const QString& wanted,
                          const QString& given) {
    return QStringLiteral("The %1 file of table '%2' is named '%3', because '%4' belongs to "
                          "another table.")
        .arg(kind, q, given, wanted);
}

} // namespace

QString FileNames::Claim(const QString& cleanName, const QString& extension) {
    QString name = cleanName + extension;
    // With "a_b.sql" taken, the loop tries "a_b 2.sql", then "a_b 3.sql"; folding makes "A_B.sql"
    // collide as well.
    for (int n = 2; mTaken.contains(name.toCaseFolded()); ++n)
        name = cleanName + QLatin1Char(' ') + QString::number(n) + extension;
    // The folded form is stored for later comparisons; the returned name keeps its letter case.
    mTaken.insert(name.toCaseFolded());
    return name;
}

QString WriteAll(QFileDevice& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            // A return of 0 or -1 ends the loop either way; only a set error code gives a specific
            // reason.
            if (file.error() != QFileDevice::NoError)
                return file.errorString();
            return QStringLiteral("the device took no more bytes");
        }
        // Drops the bytes already taken, so the next write starts at the first one not yet
        // written.
        bytes = bytes.sliced(written);
    }
    return {};
}

QString ClaimFileName(FileNames* taken, const QString& q, const QString& extension,
                      const QString& kind, MigrationReporter& reporter) {
    const QString clean = CleanName(q);
    const QString wanted = clean + extension;
    // Without taken, name always equals wanted, so no log line follows.
    const QString name = taken ? taken->Claim(clean, extension) : wanted;
    if (name != wanted)
        reporter.Log(OtherFileNameLine(kind, q, wanted, name));
    return name;
}

void RemoveEarlierFile(const QString& folder, const QString& fileName, const QString& q,
                       const QString& kind, MigrationReporter& reporter) {
    QFile file(QDir(folder).filePath(fileName));
    if (!file.exists())
        return;
    if (file.remove())
        reporter.Log(QStringLiteral("The %1 file '%2' of an earlier run was removed: table '%3' "
                                    "has none from this run.")
                         .arg(kind, fileName, q));
    else
        reporter.LogError(QStringLiteral("Error: The %1 file '%2' of an earlier run could not be "
                                         "removed (%3); table '%4' has none from this run.")
                              .arg(kind, fileName, file.errorString(), q));
}

void RemoveEarlierFile(FileNames* taken, const QString& folder, const QString& q,
                       const QString& extension, const QString& kind, MigrationReporter& reporter) {
    const QString clean = CleanName(q);
    RemoveEarlierFile(folder, taken ? taken->Claim(clean, extension) : clean + extension, q, kind,
                      reporter);
}

QString NotWrittenLine(const QString& kind, const QString& q, const QString& reason) {
    return QStringLiteral("Error: The %1 file of table '%2' was not written completely (%3).")
        .arg(kind, q, reason);
}

} // namespace tq::migration
