#pragma once
// The schema and data files of a run: distinct names within a folder, writes checked to
// their full length, and the log lines that report either.
#include <QByteArrayView>
#include <QSet>
#include <QString>

class QFileDevice;

namespace tq::migration {

class MigrationReporter;

// The names of the files that one run writes into one folder ("-Schema" or "-Data"), so that
// no table's file replaces another's: different table names can clean to the same file name
// ("a.b", "a_b" and "a*b" all give "a_b").
class FileNames {
public:
    // A file name for cleanName + extension that no earlier claim of this run holds: the
    // name itself when it is free, else "<cleanName> 2<extension>", " 3", and so on. Names
    // are compared regardless of letter case, as the folder may be on a file system that
    // ignores it.
    QString Claim(const QString& cleanName, const QString& extension);

private:
    QSet<QString> mTaken; // case-folded
};

// Writes all of bytes. A write may take fewer bytes than given without reporting an error
// (a disk that fills up part-way): the rest is written again until the device takes it or
// says why not. Returns the reason of a failure, empty when everything was written.
QString WriteAll(QFileDevice& file, QByteArrayView bytes);

// The name of table q's file of the given kind ("schema" or "data"): its clean name followed
// by extension, or, when a table before it in this run holds that name, the distinct one that
// taken hands out, with a log line that says so. taken may be null: every name is free then.
QString ClaimFileName(FileNames* taken, const QString& q, const QString& extension,
                      const QString& kind, MigrationReporter& reporter);

// This run wrote no <kind> file for table q: a file that an earlier run left in folder under
// the name fileName is removed, with a line that says so, so that it cannot pass for this
// run's. A file that cannot be removed is an error.
void RemoveEarlierFile(const QString& folder, const QString& fileName, const QString& q,
                       const QString& kind, MigrationReporter& reporter);
// The same for a table that claimed no name yet: the name it would have is claimed from
// taken first (quietly), so that no later table of the run is given it.
void RemoveEarlierFile(FileNames* taken, const QString& folder, const QString& q,
                       const QString& extension, const QString& kind, MigrationReporter& reporter);

// "Error: The <kind> file of table '<q>' was not written completely (<reason>)."
QString NotWrittenLine(const QString& kind, const QString& q, const QString& reason);

} // namespace tq::migration
