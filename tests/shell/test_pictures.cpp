/*
 * Tests the picture loaders SourceDB, DestDB, Migrate and logo64 and the MainToolbar built from
 * them, with the resources folder redirected through the system hooks. The folder is first an
 * empty temporary directory, so every picture is missing; a missing or unreadable file gives a
 * null picture that is not kept, while a picture that loads is kept in memory and served from
 * there. Later cases point the hook back at the build tree's folder and check the sizes of the
 * real pictures and the toolbar's items. QtTest runs the slots in declaration order, which the
 * cases rely on.
 */
#include "shell/MainToolbar.h"
#include "shell/Pictures.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/system/System.h"

// The picture caches live for the whole process, so the cases run in this order: first with
// an empty resources folder, then with the files put back.
class TestPictures : public QObject {
    Q_OBJECT
private:
    // Starts empty and is deleted, with anything written into it, when the test object is
    // destroyed.
    QTemporaryDir mFolder;
    QString mReal; // the build tree's resources folder

private slots:
    void initTestCase() {
        // Read before the hook is replaced, so this is the real folder.
        mReal = tq::sys::ResourcesFolder();
        QVERIFY(!mReal.isEmpty());
        QVERIFY(mFolder.isValid());
        const QString folder = mFolder.path();
        // The path is captured by value, so the hook does not depend on a local variable that goes
        // out of scope.
        tq::sys::hooks().resourcesFolder = [folder] { return folder; };
    }
    // Clears every system hook, the resourcesFolder one included.
    void cleanupTestCase() { tq::sys::hooks() = {}; }

    void missingFilesGiveNoPicture() {
        QVERIFY(SourceDB().isNull());
        QVERIFY(DestDB().isNull());
        QVERIFY(Migrate().isNull());
        QVERIFY(logo64().isNull());
    }

    void toolbarWithoutPicturesStillShowsItsButtons() {
        MainToolbar toolbar;
        // All five toolbar items exist even though no icon file could be read.
        QCOMPARE(toolbar.actions().size(), 5);
        for (QAction* button :
             {toolbar.SourceDBButton, toolbar.DestinationDBButton, toolbar.MigrateButton}) {
            QVERIFY(button->icon().isNull());
            QVERIFY(!button->text().isEmpty());
        }
    }

    void restoredFileIsReadAtTheNextRequestThenKept() {
        const QString path = QDir(mFolder.path()).filePath(QStringLiteral("Migrate.png"));
        // The null picture from the first case was not kept: each request below looks at the file
        // again.
        QVERIFY(Migrate().isNull());
        {
            QFile broken(path);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a picture");
        }
        // A file that exists but is not an image also gives a null picture, and that result is not
        // kept either, since the copy below loads.
        QVERIFY(Migrate().isNull()); // unreadable as an image
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(QDir(mReal).filePath(QStringLiteral("Migrate.png")), path));
        const QPixmap loaded = Migrate();
        QVERIFY(!loaded.isNull());
        QCOMPARE(loaded.size(), QSize(32, 32));
        QVERIFY(QFile::remove(path));
        // The file is gone, yet the same cacheKey comes back, so the loaded pixmap is reused
        // rather than read again.
        QCOMPARE(Migrate().cacheKey(), loaded.cacheKey()); // served from memory from now on
    }

    void everyPictureOfTheBuildLoads_data() {
        // Selects the loader: 0 SourceDB, 1 DestDB, 2 logo64.
        QTest::addColumn<int>("which");
        QTest::addColumn<QSize>("size");
        QTest::newRow("SourceDB") << 0 << QSize(32, 32);
        QTest::newRow("DestDB") << 1 << QSize(32, 32);
        QTest::newRow("logo64") << 2 << QSize(64, 64);
    }
    void everyPictureOfTheBuildLoads() {
        QFETCH(int, which);
        QFETCH(QSize, size);
        const QString real = mReal;
        // These three gave null pictures in the first case; loading now shows those nulls were not
        // cached.
        tq::sys::hooks().resourcesFolder = [real] { return real; };
        const QPixmap picture = which == 0 ? SourceDB() : which == 1 ? DestDB() : logo64();
        QCOMPARE(picture.size(), size);
    }

    void toolbarItemsAsBuilt() {
        // The hook still points at the real folder, left there by the previous case, so the icons
        // load.
        MainToolbar toolbar;
        const QList<QAction*> items = toolbar.actions();
        QCOMPARE(items.size(), 5);
        const QStringList names{"SourceDBButton", "DestinationDBButton", "SeparatorTool",
                                "ToolItem1", "MigrateButton"};
        // The Style property compared as plain integers, one per item in order.
        const QList<int> styles{0, 0, 1, 6, 0};
        // DestinationDBButton and MigrateButton start disabled.
        const QList<bool> enabled{true, false, true, true, false};
        const QStringList captions{"Source ODBC", "Destination DB", "Untitled", "Untitled",
                                   "Start Migration"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(items[i]->objectName(), names[i]);
            QCOMPARE(items[i]->property("Style").toInt(), styles[i]);
            QCOMPARE(items[i]->isEnabled(), enabled[i]);
            QCOMPARE(items[i]->text(), captions[i]);
        }
        QCOMPARE(toolbar.SourceDBButton, items[0]);
        QCOMPARE(toolbar.MigrateButton, items[4]);
        QVERIFY(toolbar.SeparatorTool->isSeparator());
        QCOMPARE(toolbar.SourceDBButton->toolTip(),
                 QStringLiteral("Select the source database using ODBC"));
        QCOMPARE(toolbar.DestinationDBButton->toolTip(),
                 QStringLiteral("Select the destination SQLite database"));
        QCOMPARE(toolbar.MigrateButton->toolTip(), QStringLiteral("Start the migration to SQLite"));
        QVERIFY(!toolbar.SourceDBButton->icon().isNull());
        QVERIFY(!toolbar.MigrateButton->icon().isNull());
    }
};

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
