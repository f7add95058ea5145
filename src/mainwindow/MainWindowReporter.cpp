#include "mainwindow/MainWindowReporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <limits>

namespace {

// The run happens on the event-loop thread; the window is kept painted by letting the loop
// handle everything but user input, at most this often.
constexpr qint64 PaintIntervalMs = 40;

// One clock for the whole run, so the pace holds across tables.
QElapsedTimer& paintClock() {
    static QElapsedTimer clock;
    return clock;
}

} // namespace

void keepPainting(bool now) {
    QElapsedTimer& clock = paintClock();
    if (!now && clock.isValid() && clock.elapsed() < PaintIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    clock.start();
}

MainWindowReporter::MainWindowReporter(std::function<void(const QString&, qint64)> log,
                                       QLabel* status, QProgressBar* bar, unsigned checkEvery)
    : mLog(std::move(log)), mStatus(status), mBar(bar), mMask(checkEvery - 1),
      mValue(bar->value()) {}

MainWindowReporter::~MainWindowReporter() {
    ShowValue();
}

void MainWindowReporter::Log(const QString& message) {
    LogError(message, 0);
}

void MainWindowReporter::LogError(const QString& message, qint64 errors) {
    mLog(message, errors);
    Paint();
}

void MainWindowReporter::SetStatus(const QString& text) {
    mStatus->setText(text);
    Paint();
}

void MainWindowReporter::SetProgressMaximum(qint64 maximum) {
    mShift = 0;
    while ((maximum >> mShift) > std::numeric_limits<int>::max())
        ++mShift;
    mBar->setMaximum(int(maximum >> mShift));
    mValue = qint64(mBar->value()) << mShift;
    Paint();
}

void MainWindowReporter::ShowValue() {
    const qint64 shown = mValue >> mShift;
    const int value = int(qMin<qint64>(shown, std::numeric_limits<int>::max()));
    if (mBar->value() != value)
        mBar->setValue(value);
}

void MainWindowReporter::Paint() {
    QElapsedTimer& clock = paintClock();
    if (clock.isValid() && clock.elapsed() < PaintIntervalMs)
        return;
    ShowValue();
    keepPainting(true);
}
