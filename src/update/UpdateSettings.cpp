#include "UpdateSettings.h"

#include "BuildSettings.h"

#include <QHostAddress>
#include <QUrl>

namespace tq::update {

namespace {

QString& baseURL() {
    static QString url = QStringLiteral(TQ_UPDATE_BASE_URL);
    return url;
}

// Plain http to an address on this machine, given as a literal IP: no name lookup can
// turn it into another host.
bool isLoopbackHttp(const QUrl& url) {
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

} // namespace

QString UpdateBaseURL() {
    return baseURL();
}

void SetUpdateBaseURL(const QString& url) {
    baseURL() = url;
}

bool IsAllowedInstallerAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackHttp(url) && isLoopbackHttp(QUrl(UpdateBaseURL()));
}

} // namespace tq::update
