#include "shell/AboutWindow.h"

#include "platform/system/System.h"
#include "shell/BuildInfo.h"
#include "shell/Pictures.h"
#include <QPointer>
#include <QTimer>

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"

namespace {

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
    const tq::BuildInfo mBuilt = tq::buildInfo();

private slots:
    void initTestCase() {
        QVERIFY(mResources.isValid());
        const QString folder = mResources.path();
        tq::sys::hooks().resourcesFolder = [folder] { return folder; };
    }
    void cleanup() { tq::buildInfo() = mBuilt; }

    void versionLine_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("bug");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.0 build 15") << 2 << 0 << 0 << 15 << "2.0 (15)";
        QTest::newRow("bug-fix release") << 1 << 4 << 2 << 230 << "1.4.2 (230)";
    }
    void versionLine() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, bug);
        QFETCH(int, build);
        QFETCH(QString, text);
        tq::buildInfo() = {major, minor, bug, build, mBuilt.buildTime};
        AboutWindow w;
        QCOMPARE(child<QLabel>(w, "StaticText2")->text(), text);
    }

    void defaultInstanceLivesUntilClosed() {
        QPointer<AboutWindow> first = AboutWindow::Default();
        QCOMPARE(AboutWindow::Default(), first.data());
        QTimer::singleShot(0, first.data(), [&] { first->close(); });
        first->ShowModal();
        QTRY_VERIFY(first.isNull()); // released once closed
        AboutWindow* second = AboutWindow::Default();
        QVERIFY(second);
        delete second;
    }

    // The build date is taken by the build step that links the executable: not before any
    // library linked into it was built (as a date taken when the build was configured would
    // be), not after the executable itself, and not when it runs.
    void buildsOwnVersionAndDate() {
        QCOMPARE(tq::MajorVersion(), TQ_VERSION_MAJOR);
        QCOMPARE(tq::MinorVersion(), TQ_VERSION_MINOR);
        QCOMPARE(tq::BugVersion(), TQ_VERSION_BUG);
        QCOMPARE(tq::NonReleaseVersion(), TQ_BUILD_NUMBER);
        const QDateTime built = tq::BuildDate();
        QVERIFY(built.isValid());
        const QFileInfo library(qEnvironmentVariable("TQ_TEST_LINKED_LIBRARY"));
        QVERIFY2(library.isFile(), qPrintable(library.filePath()));
        const qint64 libraryBuilt = library.lastModified().toSecsSinceEpoch();
        QVERIFY2(built.toSecsSinceEpoch() >= libraryBuilt,
                 qPrintable(built.toString(Qt::ISODate) + QStringLiteral(" before ") +
                            library.lastModified().toString(Qt::ISODate)));
        QVERIFY(built <= QFileInfo(QCoreApplication::applicationFilePath()).lastModified());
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
        QCOMPARE(child<QLabel>(w, "BuildDateText")->text(),
                 QLocale::system().toString(QDate(2010, 2, 26), QLocale::ShortFormat));
        QCOMPARE(child<QLabel>(w, "StaticText4")->text(), QString::fromUtf8(TQ_COPYRIGHT));
    }

    // Text sizes are pixels, as the window's layout is, and every line of text is shown
    // whole within its label: the copyright line also with the build setting's default text,
    // on a second line where the font is too wide for one.
    void textsFitTheirLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("pixels");   // 0: the default size
        QTest::addColumn<QString>("text"); // empty: the label's own
        QTest::newRow("product name") << "StaticText1" << 16 << QString();
        QTest::newRow("version") << "StaticText2" << 0 << QString();
        QTest::newRow("build date") << "BuildDateText" << 0 << QString();
        QTest::newRow("copyright line") << "StaticText4" << 10 << QString();
        QTest::newRow("default copyright line")
            << "StaticText4" << 10
            << QStringLiteral("Copyright \u00a9 2010 Brackwater Software. All rights reserved.");
    }
    void textsFitTheirLabels() {
        QFETCH(QString, label);
        QFETCH(int, pixels);
        QFETCH(QString, text);
        AboutWindow w;
        w.show();
        auto* shown = w.findChild<QLabel*>(label);
        QVERIFY(shown);
        if (pixels > 0) {
            QCOMPARE(shown->font().pixelSize(), pixels);
            QCOMPARE(QFontInfo(shown->font()).pixelSize(), pixels);
        }
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        if (text.isEmpty())
            text = shown->text();
        const int flags = Qt::AlignCenter | (shown->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = shown->fontMetrics().boundingRect(shown->rect(), flags, text);
        QVERIFY2(shown->rect().contains(needed), qPrintable(QStringLiteral("%1x%2 of text in %3x%4")
                                                                .arg(needed.width())
                                                                .arg(needed.height())
                                                                .arg(shown->width())
                                                                .arg(shown->height())));
        // A wrapped line breaks between words only: no word is cut.
        for (const QString& word : text.split(u' '))
            QVERIFY(shown->fontMetrics().horizontalAdvance(word) <= shown->width());
    }

    void fixedSizeWithoutMaximise() {
        AboutWindow w;
        w.show();
        QCOMPARE(w.size(), QSize(300, 300));
        QCOMPARE(w.minimumSize(), QSize(300, 300));
        QCOMPARE(w.maximumSize(), QSize(300, 300));
        w.resize(500, 400);
        QCOMPARE(w.size(), QSize(300, 300));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    }

    // OK is the default button and there is no cancel button: Return and Enter close the
    // box, Escape does not.
    // Keys, and a click on OK (key 0), on the modal box.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("OK clicked") << 0 << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(bool, closes);
        AboutWindow w;
        auto* ok = child<QPushButton>(w, "CloseAboutButton");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        bool visibleAfterKey = true;
        QTimer::singleShot(0, &w, [&] {
            if (key == 0)
                ok->click();
            else
                QTest::keyClick(&w, Qt::Key(key));
            visibleAfterKey = w.isVisible();
            if (visibleAfterKey)
                w.close(); // the close box
        });
        w.ShowModal();
        QCOMPARE(visibleAfterKey, !closes);
        QVERIFY(!w.isVisible());
    }

    // Runs before the logo exists (pictures are kept once read, and retried until then).
    void missingLogoLeavesAnEmptyArea() {
        AboutWindow w;
        w.show();
        auto* logo = child<QLabel>(w, "Logo");
        QCOMPARE(logo->geometry(), QRect(113, 20, 64, 64));
        QVERIFY(logo->pixmap().isNull());
        QCOMPARE(child<QLabel>(w, "StaticText1")->text(), QStringLiteral("Tablequay"));
    }

    void logoIsShown() {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(mResources.filePath(QStringLiteral("logo64.png"))));
        AboutWindow w;
        w.show();
        const QPixmap shown = child<QLabel>(w, "Logo")->pixmap();
        QCOMPARE(shown.size(), QSize(64, 64));
        QCOMPARE(shown.toImage().pixelColor(10, 10), QColor(Qt::red));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
