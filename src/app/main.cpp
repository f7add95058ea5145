#include "app/App.h"
#include "migration/FetchMemory.h"
#include "platform/odbc/DriverLocale.h"

#include <QTimer>
#include <curl/curl.h>

int main(int argc, char** argv) {
    // Before any thread exists, since it may change the environment: the drivers take and
    // give narrow text as UTF-8 whatever locale the user's environment names. Where that is
    // not UTF-8, LC_CTYPE becomes C.UTF-8 in this process and in every program it starts.
    tq::odbc::UseUtf8CharacterSet();
    // Allocator thresholds for every thread of this process (not its children), so the copy's
    // reading thread keeps one fetch's memory for the next; a refusal only makes it slower.
    tq::migration::KeepFetchMemory();
    // Before any thread exists, since it is not thread-safe: libcurl's process-wide state
    // (its TLS library among it), which the update check's transfers use.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    App app(argc, argv);
    // Started from inside the event loop: a start-up update check that ends in the installer
    // asks the application to quit, and a quit asked for before exec() runs is ignored.
    QTimer::singleShot(0, &app, &App::Startup);
    return app.exec();
}
