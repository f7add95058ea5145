/*
 * Keeps the build's version numbers and build time in one record, created on first use, and
 * derives version text and the build date from it.
 */
#include "BuildInfo.h"

#include "BuildDate.h"
#include "BuildSettings.h"

namespace tq {

BuildInfo& buildInfo() {
    static BuildInfo info{TQ_VERSION_MAJOR, TQ_VERSION_MINOR, TQ_VERSION_BUG, TQ_BUILD_NUMBER,
                          TQ_BUILD_TIME};
    return info;
}

int MajorVersion() {
    return buildInfo().majorVersion;
}
int MinorVersion() {
    return buildInfo().minorVersion;
}
int BugVersion() {
    return buildInfo().bugVersion;
}
int NonReleaseVersion() {
    return buildInfo().nonReleaseVersion;
}

QString ShortVersion() {
    QString text = QString::number(MajorVersion()) + u'.' + QString::number(MinorVersion());
    // A bug number of zero is left out: 3.2.0 gives "3.2", 3.2.1 gives "3.2.1".
    if (BugVersion() != 0)
        text += u'.' + QString::number(BugVersion());
    return text;
}

QDateTime BuildDate() {
    // The stored build time counts seconds since the epoch.
    return QDateTime::fromSecsSinceEpoch(buildInfo().buildTime);
}

} // namespace tq
