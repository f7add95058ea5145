#pragma once
// The main window's side of the migration engine's reporting: the log view, the status line
// and the progress bar, kept painted while a run holds the event-loop thread.
#include "migration/MigrationReporter.h"

#include <QString>
#include <functional>

class QLabel;
class QProgressBar;

// Lets the window repaint (status, log, progress) by handling every event but user input,
// unless the last chance was less than a few tens of milliseconds ago (or now is true).
void keepPainting(bool now = false);

// A progress value is only remembered per row; the bar takes it when the window is next
// painted, so a million values cost a counter and a comparison each.
class MainWindowReporter final : public tq::migration::MigrationReporter {
public:
    // log takes a line and the number of errors it reports (0 for none). checkEvery: a power
    // of two; how many progress values pass between clock reads.
    MainWindowReporter(std::function<void(const QString&, qint64)> log, QLabel* status,
                       QProgressBar* bar, unsigned checkEvery);
    ~MainWindowReporter() override;

    void Log(const QString& message) override;
    void LogError(const QString& message, qint64 errors) override;
    void SetStatus(const QString& text) override;
    void SetProgressMaximum(qint64 maximum) override;
    void SetProgressValue(qint64 value) override {
        mValue = value;
        if ((++mCalls & mMask) == 0)
            Paint();
    }

private:
    void ShowValue();
    void Paint();

    std::function<void(const QString&, qint64)> mLog;
    QLabel* mStatus;
    QProgressBar* mBar;
    unsigned mMask; // checkEvery - 1
    unsigned mCalls = 0;
    qint64 mValue; // the latest value; starts as what the bar shows
    // The bar counts in int: values above its range are shown shifted right by this much.
    int mShift = 0;
};
