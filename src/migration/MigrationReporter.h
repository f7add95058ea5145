#pragma once
// How the migration engine reports while it works: the main window binds these to its
// log view, status line and progress bar; tests and benchmarks bind them to plain data.
#include <QString>

namespace tq::migration {

class MigrationReporter {
public:
    virtual ~MigrationReporter() = default;
    // Appends one line to the log.
    virtual void Log(const QString& message) = 0;
    // Appends one line that reports errors: a table or file not written, or rows refused
    // (errors counts them). The run's closing message counts errors, not lines.
    virtual void LogError(const QString& message, qint64 errors = 1) {
        Q_UNUSED(errors);
        Log(message);
    }
    virtual void SetStatus(const QString& text) = 0;
    // Counts of rows: a table may hold more than 2^31 of them.
    virtual void SetProgressMaximum(qint64 maximum) = 0;
    // Sets the progress value and lets the bar repaint. Called once per row, so an
    // implementation must make an unchanged display cost next to nothing.
    virtual void SetProgressValue(qint64 value) = 0;
};

} // namespace tq::migration
