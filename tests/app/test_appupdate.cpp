// The application's update check, reached through App's own handlers.
#include "../update/TestHttpServer.h"
#include "app/App.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "settings/XMLDictionary.h"
#include "shell/BuildInfo.h"
#include "update/UpdateSettings.h"
#include "update/VersionInfoWindow.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The running build is set to 2.0.0 build 15, and every document offers 2.1.0; the rows show that
// build 15 counts as up to date and 16 as newer, so the build number decides.
QByteArray versionDocument(const QByteArray& build) {
    return "<version><major>2</major><minor>1</minor><bug>0</bug><build>" + build +
           "</build><url>https://127.0.0.1/Tablequay.dmg</url><unused/><notes>n</notes>"
           "</version>";
}

} // namespace

class TestAppUpdate : public QObject {
    Q_OBJECT
    TestHttpServer mServer;
    QTemporaryDir mPrefs;
    QStringList mBoxes;
    QStringList mModals; // class names of the modal windows shown, each closed at once
    QTimer mWatcher;
    QString mNowhere; // an address on this machine where nothing listens

    int versionHits() const { return mServer.hits("/TablequayVersion.xml"); }
    // Replaces the route on every call, so each row serves only its own build.
    void serve(const QByteArray& build) {
        mServer.setRoute("/TablequayVersion.xml",
                         Route{Route::Normal, 200, versionDocument(build), {}, true});
    }
    // std::nullopt leaves no preferences file; otherwise a dictionary holding just UpdateCheck is
    // saved as XML.
    void writePreferences(std::optional<bool> updateCheck) {
        const QString file = QDir(mPrefs.path()).filePath(QStringLiteral("Tablequay.pref"));
        // Removed first, so a file written by an earlier row never carries over.
        QFile::remove(file);
        if (!updateCheck)
            return;
        tq::settings::Dictionary preferences;
        preferences.SetValue(QStringLiteral("UpdateCheck"), *updateCheck);
        QVERIFY(tq::settings::SaveXML(preferences, tq::settings::FolderItem{file}, false));
    }

private slots:
    void initTestCase() {
        QVERIFY(mServer.isListening());
        QVERIFY(mPrefs.isValid());
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        // Running version 2.0.0, build 15, with build time 0.
        tq::buildInfo() = {2, 0, 0, 15, 0};
        const QString folder = mPrefs.path();
        tq::sys::hooks().preferencesFolder = [folder] { return folder; };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        // Polls every 20 ms for a modal window, records its class and closes it, so no window
        // opened by the check can block a test.
        connect(&mWatcher, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                mModals << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        mWatcher.start(20);
        // Listens on a free port and is destroyed at the end of this function, so afterwards
        // connections to that port are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        mNowhere = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    }
    void init() {
        mBoxes.clear();
        mModals.clear();
    }

    // The command offers a newer build, and says why when the check cannot be made. (That
    // it says when the build is up to date is part of the application's command table.)
    void checkForUpdatesCommand_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("modals");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("newer build") << true << QStringList{"VersionInfoWindow"} << QStringList();
        QTest::newRow("server refuses")
            << false << QStringList()
            << QStringList{"Tablequay could not check for updates: the server refused the "
                           "connection."};
    }
    void checkForUpdatesCommand() {
        QFETCH(bool, reachable);
        QFETCH(QStringList, modals);
        QFETCH(QStringList, boxes);
        serve("16");
        // Sent to the refusing address only for this call; the next line puts the server back for
        // the following rows.
        if (!reachable)
            tq::update::SetUpdateBaseURL(mNowhere);
        // The action returns true in both rows, whether it offers the build or reports a failure.
        QVERIFY(TheApp()->FileCheckforUpdates_Action());
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        QCOMPARE(mModals, modals);
        QCOMPARE(mBoxes, boxes);
    }

    void openChecksSilentlyWhenAsked_data() {
        QTest::addColumn<int>("updateCheck");  // -1: no preferences file
        QTest::addColumn<QByteArray>("build"); // empty: the server refuses
        QTest::addColumn<int>("fetches");
        QTest::addColumn<QStringList>("modals");
        QTest::newRow("no preferences file") << -1 << QByteArray("16") << 0 << QStringList();
        QTest::newRow("UpdateCheck false") << 0 << QByteArray("16") << 0 << QStringList();
        QTest::newRow("UpdateCheck true, up to date")
            << 1 << QByteArray("15") << 1 << QStringList();
        QTest::newRow("UpdateCheck true, newer build")
            << 1 << QByteArray("16") << 1 << QStringList{"VersionInfoWindow"};
        QTest::newRow("UpdateCheck true, server refuses")
            << 1 << QByteArray() << 0 << QStringList();
    }
    void openChecksSilentlyWhenAsked() {
        QFETCH(int, updateCheck);
        QFETCH(QByteArray, build);
        QFETCH(int, fetches);
        QFETCH(QStringList, modals);
        // -1 writes no file, 0 writes UpdateCheck false and 1 writes UpdateCheck true.
        writePreferences(updateCheck < 0 ? std::nullopt : std::optional<bool>(updateCheck == 1));
        serve(build);
        if (build.isEmpty())
            tq::update::SetUpdateBaseURL(mNowhere);
        const int before = versionHits();
        // Reads the preferences again and checks only when UpdateCheck is true.
        TheApp()->Event_Open();
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        QCOMPARE(versionHits(), before + fetches);
        QCOMPARE(mModals, modals);
        QVERIFY(mBoxes.isEmpty()); // silent: neither an up-to-date result nor a failure speaks
    }
};

int main(int argc, char** argv) {
    // Called before App is built, as in the application test.
    prepareHttpTests();
    App app(argc, argv);
    TestAppUpdate test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_appupdate.moc"
