#pragma once
// The table creation tests' reporter: keeps the log lines and the errors they count, ignores
// the progress.
#include "migration/MigrationReporter.h"

#include <QStringList>

struct LogLines final : tq::migration::MigrationReporter {
    QStringList log;
    QStringList counted; // the lines that count errors
    qint64 errors = 0;
    void Log(const QString& m) override { log << m; }
    void LogError(const QString& m, qint64 n) override {
        counted << m;
        errors += n;
        Log(m);
    }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(qint64) override {}
    void SetProgressValue(qint64) override {}
};
