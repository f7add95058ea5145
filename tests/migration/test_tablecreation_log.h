#pragma once
// The table creation tests' reporter: keeps the log lines, ignores the progress.
#include "migration/MigrationReporter.h"

#include <QStringList>

struct LogLines final : tq::migration::MigrationReporter {
    QStringList log;
    void Log(const QString& m) override { log << m; }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(qint64) override {}
    void SetProgressValue(qint64) override {}
};
