#include "app/App.h"
#include "platform/odbc/DriverLocale.h"

#include <QTimer>
#include <curl/curl.h>

int main(int argc, char** argv) {
    // Before any thread exists, since it may change the environment: the drivers take and
    // give narrow text as UTF-8 whatever locale the user's environment names.
    tq::odbc::UseUtf8CharacterSet();
    // Before any thread exists, since it is not thread-safe: libcurl's process-wide state
    // (its TLS library among it), which the update check's transfers use.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    App app(argc, argv);
    // Started from inside the event loop: a start-up update check that ends in the installer
    // asks the application to quit, and a quit asked for before exec() runs is ignored.
    QTimer::singleShot(0, &app, &App::Startup);
    return app.exec();
}
