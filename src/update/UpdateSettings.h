#pragma once
// Where the update check looks, and which addresses an installer may come from.
#include <QString>

class QUrl;

namespace tq::update {

// The base address of the maker's web site, ending in "/": the version document and, by
// default, the installer live under it. Starts as the build's setting (HTTPS).
QString UpdateBaseURL();
// Points the check somewhere else, e.g. at a test server on 127.0.0.1.
void SetUpdateBaseURL(const QString& url);

// Whether an installer may be downloaded from url, checked for the address the version
// document gives and for every redirect. Only HTTPS qualifies. The one exception is a
// plain-http loopback address (127.0.0.0/8, ::1) while the base address is itself such an
// address: a test server on this machine, never the build's own setting.
bool IsAllowedInstallerAddress(const QUrl& url);

} // namespace tq::update
