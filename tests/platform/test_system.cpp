/*
 * Checks RuntimeException and the tq::sys helpers. An exception keeps its message and a captured
 * or given stack, and captured stacks name demangled functions. DocumentsFolder and
 * ResourcesFolder resolve against the environment and the build layout, and hooks() lets a test
 * replace ShowURL's action. The documents test changes process environment variables and restores
 * them before comparing, and the hook test resets hooks() at its end; later slots run in the same
 * process and would see either change.
 */
#include "platform/system/RuntimeException.h"
#include "platform/system/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A frame the stack must name: exported and never inlined.
[[gnu::noinline]] QStringList stackFromNamedFunction() {
    return tq::sys::RuntimeException::CaptureStack();
}

class TestSystem : public QObject {
    Q_OBJECT
private slots:
    void runtimeExceptionCarriesMessageAndStack() {
        // Built from a message alone, the exception captures the current stack itself.
        const tq::sys::RuntimeException e(QStringLiteral("boom"));
        QCOMPARE(e.Message(), QStringLiteral("boom"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("boom"));
        QVERIFY(!e.Stack().isEmpty());
        // A stack given to the constructor is kept exactly as passed.
        const tq::sys::RuntimeException given(QStringLiteral("x"), {QStringLiteral("a")});
        QCOMPARE(given.Stack(), QStringList{QStringLiteral("a")});
    }
    // Entries name their functions (demangled), innermost first; a frame without a name
    // gives its module and offset, never a bare address.
    void stackEntriesNameTheirFunctions() {
        const QStringList stack = stackFromNamedFunction();
        // More frames than this helper and the slot that called it are needed, as main and the Qt
        // test runner must appear too.
        QVERIFY(stack.size() > 3);
        QCOMPARE(stack.first(), QStringLiteral("stackFromNamedFunction()"));
        QVERIFY2(stack.contains(QStringLiteral("main")), qPrintable(stack.join(u'\n')));
        QVERIFY2(stack.contains(QStringLiteral("QTest::qExec(QObject*, int, char**)")),
                 qPrintable(stack.join(u'\n')));
        // No entry may be a bare hexadecimal address or contain a bracket.
        for (const QString& entry : stack)
            QVERIFY2(!entry.startsWith(QStringLiteral("0x")) && !entry.contains(u'['),
                     qPrintable(entry));
    }

    void documentsFolder() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Both variables are saved so they can be restored after the calls below.
        const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // With no Documents folder under the home folder, the home folder itself is expected.
        const QString withoutDocuments = tq::sys::DocumentsFolder();
        QDir().mkdir(home.filePath(QStringLiteral("Documents")));
        const QString withDocuments = tq::sys::DocumentsFolder();
        // Restored before any QCOMPARE, as a failing QCOMPARE returns from the slot and would
        // leave the changed environment to later slots.
        qputenv("HOME", savedHome);
        // An empty saved value is treated as unset, so the variable is removed rather than set to
        // empty.
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(withoutDocuments, home.path());
        QCOMPARE(withDocuments, home.filePath(QStringLiteral("Documents")));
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
        // Assigning a default-constructed hooks value sends later calls back to the real actions.
        tq::sys::hooks() = {};
    }
};

QTEST_GUILESS_MAIN(TestSystem)
#include "test_system.moc"
