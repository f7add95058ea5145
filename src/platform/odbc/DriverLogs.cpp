#include "DriverLogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace tq::odbc {

namespace {

// The sections psqlODBC reads its process-wide switches from, and those switches.
const char* const kDriverSections[] = {"PostgreSQL Unicode", "PostgreSQL ANSI"};
const char* const kLogSwitches[] = {"CommLog", "Debug"};

bool IsDriverSection(const QString& name) {
    for (const char* s : kDriverSections)
        if (name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsLogSwitch(const QString& key) {
    for (const char* s : kLogSwitches)
        if (key.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The driver configuration with every log switch of psqlODBC's sections set to 0; sets *on
// when one of them was anything else. The file is read as the driver manager reads it: one
// "[section]" or "key = value" per line.
QStringList WithLogsOff(const QStringList& lines, bool* on) {
    QStringList out;
    bool inDriverSection = false;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            inDriverSection = IsDriverSection(t.mid(1, t.size() - 2).trimmed());
        } else if (inDriverSection) {
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq > 0 && IsLogSwitch(t.left(eq).trimmed())) {
                const QString value = t.mid(eq + 1).trimmed();
                if (!value.isEmpty() && value != QLatin1String("0"))
                    *on = true;
                out << t.left(eq).trimmed() + QStringLiteral("=0");
                continue;
            }
        }
        out << line;
    }
    return out;
}

// The private configuration folder, removed when the process ends.
QTemporaryDir* privateFolder() {
    static QTemporaryDir folder(
        QDir(QDir::tempPath()).filePath(QStringLiteral("tablequay-odbc-XXXXXX")));
    return folder.isValid() ? &folder : nullptr;
}

void PointAtPrivateCopy() {
    // Where the driver manager finds the drivers' configuration. Its own answer cannot be
    // asked for: the first question fixes the folder for the rest of the process, so it is
    // worked out as the driver manager does it (unixODBC as Debian builds it: /etc).
    const QString systemFolder = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
    const QString driversName = qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
    QFile drivers(QDir(systemFolder).filePath(driversName));
    if (!drivers.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // nothing configured: nothing to keep off
    bool on = false;
    const QStringList copy =
        WithLogsOff(QString::fromLocal8Bit(drivers.readAll()).split(QLatin1Char('\n')), &on);
    if (!on)
        return;
    QTemporaryDir* folder = privateFolder();
    if (!folder)
        return;
    QFile out(folder->filePath(driversName));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) ||
        out.write(copy.join(QLatin1Char('\n')).toLocal8Bit()) < 0 || !out.flush())
        return;
    out.close();
    // The system's data sources (and file data sources) are read from the same folder as the
    // drivers: the private folder links to the system's own, so they stay current.
    for (const char* shared : {"odbc.ini", "ODBCDataSources"}) {
        const QString target = QDir(systemFolder).filePath(QLatin1String(shared));
        if (QFileInfo::exists(target))
            QFile::link(target, folder->filePath(QLatin1String(shared)));
    }
    qputenv("ODBCSYSINI", QFile::encodeName(folder->path()));
}

} // namespace

void KeepDriverLogsOff() {
    static const bool done = (PointAtPrivateCopy(), true);
    Q_UNUSED(done);
}

} // namespace tq::odbc
