// The preferences through the application object: start-up reads "Tablequay.pref" from the
// user's config folder, the Preferences command edits the values, quitting writes them.
#include "../update/TestHttpServer.h"
#include "BuildSettings.h"
#include "app/App.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "preferences/PreferencesWindow.h"
#include "shell/BuildInfo.h"
#include "update/UpdateSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray PreferencesText(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE xmldict PUBLIC \"-//Quillmark//DTD XMLDICT 1.1//EN\" \"" TQ_DTD_BASE
           "/DTDs/XMLDictionary-1.1.dtd\">\n"
           "<xmldict version=\"1.1\">\n" +
           body + "</xmldict>\n";
}

} // namespace

class TestPreferencesApp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mHome;
    QString mFolder; // the user's config folder, not there until the first save
    QString mFile;
    QStringList mBoxes;
    TestHttpServer mServer; // answers the start-up update check: up to date

    int checks() const { return mServer.hits("/TablequayVersion.xml"); }

private slots:
    void initTestCase() {
        QVERIFY(mHome.isValid());
        mFolder = mHome.filePath(QStringLiteral("config"));
        mFile = QDir(mFolder).filePath(QStringLiteral("Tablequay.pref"));
        tq::sys::hooks().preferencesFolder = [this] { return mFolder; };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        QVERIFY(mServer.isListening());
        tq::buildInfo() = {2, 0, 0, 15, 0};
        mServer.setRoute("/TablequayVersion.xml",
                         Route{Route::Normal,
                               200,
                               "<v><a>2</a><b>0</b><c>0</c><d>15</d><e>https://127.0.0.1/T.dmg</e>"
                               "<f/><g>n</g></v>",
                               {},
                               true});
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        TheApp()->Startup();
        QCOMPARE(checks(), 0); // no preferences file: no update check
    }
    void init() { mBoxes.clear(); }

    void startWithoutAFileThenQuit() {
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QVERIFY(!QFile::exists(mFile));
        TheApp()->Event_Close();
        QCOMPARE(ReadFile(mFile), PreferencesText(""));
        QVERIFY(mBoxes.isEmpty());
    }

    void preferenceSurvivesQuitAndStart() {
        TheApp()->Event_Open();
        QTimer::singleShot(0, [] {
            if (auto* w = qobject_cast<PreferencesWindow*>(QApplication::activeModalWidget())) {
                w->UpdateCheck->setChecked(true);
                QTest::keyClick(w, Qt::Key_Return);
            } else if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
        });
        QVERIFY(TheApp()->EditPreferences_Action());
        QVERIFY(TheApp()->Preferences.Value("UpdateCheck").BooleanValue());
        // Nothing reaches the file before quitting.
        QCOMPARE(ReadFile(mFile), PreferencesText(""));

        TheApp()->Event_Close();
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<true/>\n"));

        const int before = checks();
        TheApp()->Event_Open();
        QCOMPARE(checks(), before + 1); // the silent check ran
        const tq::settings::Variant value = TheApp()->Preferences.Value("UpdateCheck");
        QCOMPARE(value.kind(), tq::settings::Variant::Kind::Boolean);
        QVERIFY(value.BooleanValue());
        QCOMPARE(TheApp()->Preferences.Count(), 1);
        QVERIFY(mBoxes.isEmpty()); // the silent check found nothing to say
    }

    // A file that is there but does not load starts the program with empty preferences and
    // no update check, as before; the first save then sets it aside instead of replacing it.
    void unreadableFileIsSetAside_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray whole = PreferencesText("\t<key>UpdateCheck</key>\n\t<true/>\n");
        QTest::newRow("broken XML") << QByteArray("<xmldict><key>UpdateCheck</key><true/>");
        QTest::newRow("truncated") << whole.left(whole.size() - 5);
        QTest::newRow("a Latin-1 byte in UTF-8")
            << PreferencesText("\t<key>UpdateCheck</key>\n\t<true/>\n\t<key>caf\xe9</key>\n"
                               "\t<true/>\n");
        QTest::newRow("newer version")
            << QByteArray("<xmldict version=\"1.2\"><key>UpdateCheck</key><true/></xmldict>");
        // A value that could not be saved again refuses the file, after entries that load.
        QTest::newRow("a control character in an undeclared entity")
            << QByteArray("<!DOCTYPE xmldict SYSTEM \"x.dtd\"><xmldict><key>UpdateCheck</key>"
                          "<true/><key>k</key><string>&x\x10p;</string></xmldict>");
    }
    void unreadableFileIsSetAside() {
        QFETCH(QByteArray, text);
        const QString aside = mFile + QStringLiteral(".unreadable");
        WriteFile(aside, "an older unreadable file");
        WriteFile(mFile, text);
        const int before = checks();
        TheApp()->Event_Open();
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QCOMPARE(checks(), before);
        QCOMPARE(ReadFile(mFile), text); // nothing is written before quitting

        TheApp()->Preferences.SetValue("UpdateCheck", false);
        TheApp()->Event_Close();
        QCOMPARE(ReadFile(aside), text);
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<false/>\n"));
        // Only the file that failed is set aside, once: a second save replaces its own file.
        TheApp()->Preferences.SetValue("UpdateCheck", true);
        TheApp()->Event_Close();
        QCOMPARE(ReadFile(aside), text);
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<true/>\n"));
        QVERIFY(mBoxes.isEmpty());
        QFile::remove(aside);
    }

    // A file that loads is saved over in place, and a folder in its place is not moved.
    void readableFileOrFolderIsNotSetAside() {
        WriteFile(mFile, PreferencesText(""));
        TheApp()->Event_Open();
        TheApp()->Event_Close();
        QVERIFY(!QFile::exists(mFile + QStringLiteral(".unreadable")));

        QFile::remove(mFile);
        QVERIFY(QDir(mFolder).mkdir(QStringLiteral("Tablequay.pref")));
        TheApp()->Event_Open();
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        TheApp()->Event_Close();
        QVERIFY(QFileInfo(mFile).isDir());
        QVERIFY(!QFile::exists(mFile + QStringLiteral(".unreadable")));
        QVERIFY(mBoxes.isEmpty());
        QVERIFY(QDir(mFolder).rmdir(QStringLiteral("Tablequay.pref")));
    }

    void withoutAConfigFolderNothingIsSaved() {
        QFile::remove(mFile);
        tq::sys::hooks().preferencesFolder = [] { return QString(); };
        TheApp()->Event_Open();
        tq::sys::hooks().preferencesFolder = [this] { return mFolder; };
        TheApp()->Preferences.SetValue("UpdateCheck", true);
        TheApp()->Event_Close();
        QCOMPARE(QDir(mFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(mHome.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Last: the application's real quit, whose Close event writes the file.
    void quittingWritesTheFile() {
        TheApp()->Event_Open();
        QFile::remove(mFile);
        TheApp()->Preferences.SetValue("UpdateCheck", false);
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<false/>\n"));
    }
};

int main(int argc, char** argv) {
    prepareHttpTests();
    App app(argc, argv);
    TestPreferencesApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_preferences_app.moc"
