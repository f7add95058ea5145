// The application's update check and about box, reached through App's own handlers.
#include "../update/TestHttpServer.h"
#include "app/App.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "settings/XMLDictionary.h"
#include "shell/AboutWindow.h"
#include "shell/BuildInfo.h"
#include "update/UpdateSettings.h"
#include "update/VersionInfoWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

    int versionHits() const { return mServer.hits("/TablequayVersion.xml"); }
    void serve(const QByteArray& build) {
        mServer.setRoute("/TablequayVersion.xml",
                         Route{Route::Normal, 200, versionDocument(build), {}, true});
    }
    void writePreferences(std::optional<bool> updateCheck) {
        const QString file = QDir(mPrefs.path()).filePath(QStringLiteral("Tablequay.pref"));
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
        tq::buildInfo() = {2, 0, 0, 15, 0};
        const QString folder = mPrefs.path();
        tq::sys::hooks().preferencesFolder = [folder] { return folder; };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        connect(&mWatcher, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                mModals << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        mWatcher.start(20);
    }
    void init() {
        mBoxes.clear();
        mModals.clear();
    }

    void checkForUpdatesCommandSaysWhenUpToDate() {
        serve("15");
        const int before = versionHits();
        QVERIFY(TheApp()->FileCheckforUpdates_Action());
        QCOMPARE(versionHits(), before + 1);
        QCOMPARE(mBoxes, QStringList{"You have the most recent version of Tablequay."});
        QVERIFY(mModals.isEmpty());
    }

    void checkForUpdatesCommandOffersANewerBuild() {
        serve("16");
        QVERIFY(TheApp()->FileCheckforUpdates_Action());
        QCOMPARE(mModals, QStringList{"VersionInfoWindow"});
        QVERIFY(mBoxes.isEmpty());
    }

    void openChecksSilentlyWhenAsked_data() {
        QTest::addColumn<int>("updateCheck"); // -1: no preferences file
        QTest::addColumn<QByteArray>("build");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<QStringList>("modals");
        QTest::newRow("no preferences file") << -1 << QByteArray("16") << 0 << QStringList();
        QTest::newRow("UpdateCheck false") << 0 << QByteArray("16") << 0 << QStringList();
        QTest::newRow("UpdateCheck true, up to date")
            << 1 << QByteArray("15") << 1 << QStringList();
        QTest::newRow("UpdateCheck true, newer build")
            << 1 << QByteArray("16") << 1 << QStringList{"VersionInfoWindow"};
    }
    void openChecksSilentlyWhenAsked() {
        QFETCH(int, updateCheck);
        QFETCH(QByteArray, build);
        QFETCH(int, fetches);
        QFETCH(QStringList, modals);
        writePreferences(updateCheck < 0 ? std::nullopt : std::optional<bool>(updateCheck == 1));
        serve(build);
        const int before = versionHits();
        TheApp()->Event_Open();
        QCOMPARE(versionHits(), before + fetches);
        QCOMPARE(mModals, modals);
        QVERIFY(mBoxes.isEmpty()); // silent: an up-to-date result says nothing
    }

    void aboutCommandShowsTheAboutBox() {
        QVERIFY(TheApp()->HelpAboutTablequay_Action());
        QCOMPARE(mModals, QStringList{"AboutWindow"});
    }
};

int main(int argc, char** argv) {
    App app(argc, argv);
    TestAppUpdate test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_appupdate.moc"
