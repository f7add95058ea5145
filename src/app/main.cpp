#include "app/App.h"

#include <QTimer>

int main(int argc, char** argv) {
    App app(argc, argv);
    // Started from inside the event loop: a start-up update check that ends in the installer
    // asks the application to quit, and a quit asked for before exec() runs is ignored.
    QTimer::singleShot(0, &app, &App::Startup);
    return app.exec();
}
