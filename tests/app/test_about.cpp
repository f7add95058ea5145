/*
 * Tests the About box: each test builds an AboutWindow and checks its labels, fixed size, window
 * flags, default button and logo by finding child controls by object name. initTestCase points the
 * resources folder hook at an empty temporary folder, and cleanup writes back the build info saved
 * at construction, so a version or build time set by one test never reaches the next. QtTest runs
 * the slots in declaration order, which is what lets the missing-logo test see an empty folder
 * before logoIsShown writes the picture into it.
 */
#include "app/AboutWindow.h"

#include "app/BuildInfo.h"
#include "app/Pictures.h"
#include "platform/system/System.h"
#include <QPointer>
#include <QTimer>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"

namespace {

// Aborts the whole run with qFatal when no child has that object name, so a renamed control fails
// at once instead of the test dereferencing a null pointer.
template <typename T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
    QTemporaryDir mResources; // an empty resources folder until a test puts the logo in it
    // Copied when the test object is built, before any test assigns to tq::buildInfo(); cleanup
    // restores from this copy.
    const tq::BuildInfo mBuilt = tq::buildInfo();

private slots:
    void initTestCase() {
        QVERIFY(mResources.isValid());
        const QString folder = mResources.path();
        // The lambda captures the path by value, so the hook stays valid for as long as mResources
        // keeps the folder.
        tq::sys::hooks().resourcesFolder = [folder] { return folder; };
    }
    void cleanup() { tq::buildInfo() = mBuilt; }

    void versionLine_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("bug");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("text");
        // A zero bug number is left out and the build goes in parentheses: 2, 0, 0, 15 gives "2.0
        // (15)", while 1, 4, 2, 230 gives "1.4.2 (230)".
        QTest::newRow("2.0 build 15") << 2 << 0 << 0 << 15 << "2.0 (15)";
        QTest::newRow("bug-fix release") << 1 << 4 << 2 << 230 << "1.4.2 (230)";
    }
    void versionLine() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, bug);
        QFETCH(int, build);
        QFETCH(QString, text);
        // Keeps the real build time, so only the version fields differ from row to row.
        tq::buildInfo() = {major, minor, bug, build, mBuilt.buildTime};
        AboutWindow w;
        QCOMPARE(child<QLabel>(w, "StaticText2")->text(), text);
    }

    void defaultInstanceLivesUntilClosed() {
        QPointer<AboutWindow> first = AboutWindow::Default();
        QCOMPARE(AboutWindow::Default(), first.data());
        // The zero-delay timer fires from the event loop once ShowModal is running, so the window
        // is closed from inside it.
        QTimer::singleShot(0, first.data(), [&] { first->close(); });
        first->ShowModal();
        // QTRY_VERIFY keeps spinning the event loop until its timeout, which gives a deferred
        // deletion time to happen.
        QTRY_VERIFY(first.isNull()); // released once closed
        AboutWindow* second = AboutWindow::Default();
        QVERIFY(second);
        // The new default instance is deleted by hand so that it does not outlive this test.
        delete second;
    }

    void buildsOwnVersionAndDate() {
        QCOMPARE(tq::MajorVersion(), TQ_VERSION_MAJOR);
        QCOMPARE(tq::MinorVersion(), TQ_VERSION_MINOR);
        QCOMPARE(tq::BugVersion(), TQ_VERSION_BUG);
        QCOMPARE(tq::NonReleaseVersion(), TQ_BUILD_NUMBER);
        // The build date was fixed before this executable was linked, not when it runs.
        const QDateTime built = tq::BuildDate();
        QVERIFY(built.isValid());
        QVERIFY(built.date().year() >= 2024);
        QVERIFY(built <= QFileInfo(QCoreApplication::applicationFilePath()).lastModified());
        // Waiting more than a second means a date worked out at call time would differ at
        // one-second resolution, so equality shows the date is fixed.
        QTest::qWait(1100);
        QCOMPARE(tq::BuildDate(), built);
    }

    void showsNameDateAndCopyright() {
        tq::buildInfo().buildTime =
            QDateTime(QDate(2010, 2, 26), QTime(16, 10, 42)).toSecsSinceEpoch();
        AboutWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("About Tablequay"));
        QCOMPARE(child<QLabel>(w, "StaticText1")->text(), QStringLiteral("Tablequay"));
        QCOMPARE(child<QLabel>(w, "StaticText1")->font().pointSize(), 16);
        QCOMPARE(child<QLabel>(w, "BuildDateText")->text(),
                 QLocale::system().toString(QDate(2010, 2, 26), QLocale::ShortFormat));
        QCOMPARE(child<QLabel>(w, "StaticText4")->text(), QString::fromUtf8(TQ_COPYRIGHT));
        QCOMPARE(child<QLabel>(w, "StaticText4")->font().pointSize(), 10);
    }

    void fixedSizeWithoutMaximise() {
        AboutWindow w;
        w.show();
        QCOMPARE(w.size(), QSize(300, 300));
        QCOMPARE(w.minimumSize(), QSize(300, 300));
        QCOMPARE(w.maximumSize(), QSize(300, 300));
        // Minimum and maximum are both 300 by 300, so this resize has no effect.
        w.resize(500, 400);
        QCOMPARE(w.size(), QSize(300, 300));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    }

    void returnKeyPressesOK() {
        AboutWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ok = child<QPushButton>(w, "CloseAboutButton");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        // Return goes to the default OK button, which hides the window.
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isVisible());
    }

    void okClosesTheModalBox() {
        AboutWindow w;
        // Queued so that the click runs inside exec's own event loop; exec then returns once OK
        // has closed the box.
        QTimer::singleShot(0, &w, [&w] { child<QPushButton>(w, "CloseAboutButton")->click(); });
        w.exec();
        QVERIFY(!w.isVisible());
    }

    // Runs before the logo exists (pictures are kept once read, and retried until then).
    void missingLogoLeavesAnEmptyArea() {
        AboutWindow w;
        w.show();
        auto* logo = child<QLabel>(w, "Logo");
        // The logo area keeps its 64 by 64 place even with no picture loaded.
        QCOMPARE(logo->geometry(), QRect(113, 20, 64, 64));
        QVERIFY(logo->pixmap().isNull());
        QCOMPARE(child<QLabel>(w, "StaticText1")->text(), QStringLiteral("Tablequay"));
    }

    void logoIsShown() {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Writes a red 64 by 64 PNG under the name the window reads from the hooked resources
        // folder.
        QVERIFY(image.save(mResources.filePath(QStringLiteral("logo64.png"))));
        AboutWindow w;
        w.show();
        const QPixmap shown = child<QLabel>(w, "Logo")->pixmap();
        QCOMPARE(shown.size(), QSize(64, 64));
        // A red pixel shows that the label displays the file written above.
        QCOMPARE(shown.toImage().pixelColor(10, 10), QColor(Qt::red));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
