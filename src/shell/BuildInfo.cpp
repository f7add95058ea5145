#include "BuildInfo.h"

#include "BuildSettings.h"

namespace tq {

// The time at which the executable was built, in seconds since 1970-01-01 UTC: a build step
// writes it for every executable of the project (tq_stamp_build_time in CMakeLists.txt).
extern const qint64 buildTimeStamp;

BuildInfo& buildInfo() {
    static BuildInfo info{TQ_VERSION_MAJOR, TQ_VERSION_MINOR, TQ_VERSION_BUG, TQ_BUILD_NUMBER,
                          buildTimeStamp};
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
    if (BugVersion() != 0)
        text += u'.' + QString::number(BugVersion());
    return text;
}

QDateTime BuildDate() {
    return QDateTime::fromSecsSinceEpoch(buildInfo().buildTime);
}

} // namespace tq
