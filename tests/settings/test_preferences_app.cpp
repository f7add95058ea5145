// The preferences through the application object: start-up reads "Tablequay.pref" from the
// user's config folder, the Preferences command edits the values, quitting writes them.
#include "BuildSettings.h"
#include "app/App.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "settings/PreferencesWindow.h"
#include "update/UpdateSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A file that cannot be opened, a missing one included, reads as empty bytes.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside a void helper records the failure and returns from the helper only; the calling
// test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The exact bytes a save is expected to produce, with body between the root tags. TQ_DTD_BASE is
// joined in by adjacent string literals, and an empty body is what an empty Preferences saves as.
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
    // A temporary home for the whole run, removed when the test object is destroyed.
    QTemporaryDir mHome;
    QString mFolder; // the user's config folder, not there until the first save
    QString mFile;
    // Text of every message box the application would have shown; the tests expect none.
    QStringList mBoxes;

private slots:
    void initTestCase() {
        QVERIFY(mHome.isValid());
        mFolder = mHome.filePath(QStringLiteral("config"));
        mFile = QDir(mFolder).filePath(QStringLiteral("Tablequay.pref"));
        // The hooks are set before Startup so that start-up reads from the temporary folder and
        // raises no real message box. The lambda reads mFolder on each call.
        tq::sys::hooks().preferencesFolder = [this] { return mFolder; };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        // A start-up update check goes nowhere: nothing answers on port 1.
        tq::update::SetUpdateBaseURL(QStringLiteral("http://127.0.0.1:1/"));
        TheApp()->Startup();
    }
    void init() { mBoxes.clear(); }

    // The slots run in declaration order against the one application object, so each test starts
    // from the state the previous one left. This one must run first, while no file exists.
    void startWithoutAFileThenQuit() {
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QVERIFY(!QFile::exists(mFile));
        // Closing writes even an empty dictionary and creates the folder on the way.
        TheApp()->Event_Close();
        QCOMPARE(ReadFile(mFile), PreferencesText(""));
        QVERIFY(mBoxes.isEmpty());
    }

    void preferenceSurvivesQuitAndStart() {
        TheApp()->Event_Open();
        // The timer fires inside the modal loop that EditPreferences_Action runs. Any other modal
        // widget is closed, so the loop ends and the test fails at its checks instead of waiting
        // forever.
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
        // The saved text indents each element with one tab: the key first, then the Boolean
        // element.
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<true/>\n"));

        TheApp()->Event_Open();
        const tq::settings::Variant value = TheApp()->Preferences.Value("UpdateCheck");
        QCOMPARE(value.kind(), tq::settings::Variant::Kind::Boolean);
        QVERIFY(value.BooleanValue());
        QCOMPARE(TheApp()->Preferences.Count(), 1);
        QVERIFY(mBoxes.isEmpty()); // the silent check found nothing to say
    }

    void unusableFileStartsEmpty_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("broken XML") << QByteArray("<xmldict><key>UpdateCheck</key><true/>");
        QTest::newRow("newer version")
            << QByteArray("<xmldict version=\"1.2\"><key>UpdateCheck</key><true/></xmldict>");
        // An empty text stands for a folder made in place of the file, under the file's name.
        QTest::newRow("not a file but a folder") << QByteArray();
    }
    void unusableFileStartsEmpty() {
        QFETCH(QByteArray, text);
        QFile::remove(mFile);
        if (text.isEmpty())
            QVERIFY(QDir(mFolder).mkdir(QStringLiteral("Tablequay.pref")));
        else
            WriteFile(mFile, text);
        TheApp()->Event_Open();
        // Reading starts from an empty dictionary, so the UpdateCheck true left by the earlier
        // test is gone as well.
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QVERIFY(mBoxes.isEmpty());
        // Removes the folder made by that row so later tests can write the file; for the other
        // rows there is nothing to remove and rmdir just returns false.
        QDir(mFolder).rmdir(QStringLiteral("Tablequay.pref"));
    }

    void withoutAConfigFolderNothingIsSaved() {
        QFile::remove(mFile);
        // With no folder at open time, the test expects the close to save nothing, even though the
        // hook points at a real folder again by then.
        tq::sys::hooks().preferencesFolder = [] { return QString(); };
        TheApp()->Event_Open();
        tq::sys::hooks().preferencesFolder = [this] { return mFolder; };
        TheApp()->Preferences.SetValue("UpdateCheck", true);
        TheApp()->Event_Close();
        // Hidden files are listed too, so a dot file cannot escape the check; the temporary home
        // is checked the same way.
        QCOMPARE(QDir(mFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(mHome.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Last: the application's real quit, whose Close event writes the file.
    void quittingWritesTheFile() {
        // Reopening with the folder hook restored lets this close save again after the previous
        // test.
        TheApp()->Event_Open();
        QFile::remove(mFile);
        TheApp()->Preferences.SetValue("UpdateCheck", false);
        // The quit is queued so that it runs inside the loop exec starts; exec then returns 0.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ReadFile(mFile), PreferencesText("\t<key>UpdateCheck</key>\n\t<false/>\n"));
    }
};

int main(int argc, char** argv) {
    // An App must exist before qExec, since TheApp and the widgets need it; QTEST_MAIN would
    // create a plain application instead.
    App app(argc, argv);
    TestPreferencesApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_preferences_app.moc"
