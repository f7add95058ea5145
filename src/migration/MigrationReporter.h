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
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    // Sets the progress value and lets the bar repaint. Called once per row, so an
    // implementation must make an unchanged display cost next to nothing.
    virtual void SetProgressValue(int value) = 0;
};

} // namespace tq::migration
