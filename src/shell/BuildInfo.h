#pragma once
// The application's version numbers and build date, as fixed by the build. The about box
// and the update check read them from here; tests may set other values in buildInfo().
#include <QDateTime>
#include <QString>

namespace tq {

struct BuildInfo {
    int majorVersion;      // the project version's first number
    int minorVersion;      // its second
    int bugVersion;        // its third
    int nonReleaseVersion; // the build number: the one number the update check compares
    qint64 buildTime;      // seconds since 1970-01-01 UTC at which this binary was built
};
// Starts as the build's values.
BuildInfo& buildInfo();

int MajorVersion();
int MinorVersion();
int BugVersion();
int NonReleaseVersion();
// "<major>.<minor>", with ".<bug>" only when the bug-fix number is not 0: "2.0", "2.1.3".
QString ShortVersion();
// The date and time of the build, in local time; a new value on every call.
QDateTime BuildDate();

} // namespace tq
