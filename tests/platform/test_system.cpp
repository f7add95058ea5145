#include "platform/system/RuntimeException.h"
#include "platform/system/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestSystem : public QObject {
    Q_OBJECT
private slots:
    void runtimeExceptionCarriesMessageAndStack() {
        const tq::sys::RuntimeException e(QStringLiteral("boom"));
        QCOMPARE(e.Message(), QStringLiteral("boom"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("boom"));
        QVERIFY(!e.Stack().isEmpty());
        const tq::sys::RuntimeException given(QStringLiteral("x"), {QStringLiteral("a")});
        QCOMPARE(given.Stack(), QStringList{QStringLiteral("a")});
    }
    void resourcesFolderIsFoundBesideTheExecutable() {
        // The build places the pictures in <build>/resources, the executables in <build>/bin.
        const QString folder = tq::sys::ResourcesFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QDir(folder).dirName(), QStringLiteral("resources"));
    }
    void hooksReplaceTheRealActions() {
        QString seen;
        tq::sys::hooks().showURL = [&](const QString& u) {
            seen = u;
            return true;
        };
        QVERIFY(tq::sys::ShowURL(QStringLiteral("mailto:a@example.com")));
        QCOMPARE(seen, QStringLiteral("mailto:a@example.com"));
        tq::sys::hooks() = {};
    }
};

QTEST_GUILESS_MAIN(TestSystem)
#include "test_system.moc"
