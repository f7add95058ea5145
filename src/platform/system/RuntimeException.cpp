#include "RuntimeException.h"

#include <execinfo.h>

#include <cstdlib>

namespace tq::sys {

RuntimeException::RuntimeException(const QString& message)
    : RuntimeException(message, CaptureStack(2)) {}

RuntimeException::RuntimeException(const QString& message, QStringList stack)
    : std::runtime_error(message.toStdString()), mMessage(message), mStack(std::move(stack)) {}

QStringList RuntimeException::CaptureStack(int skipFrames) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    QStringList out;
    char** symbols = backtrace_symbols(frames, n);
    if (!symbols)
        return out;
    for (int i = skipFrames; i < n; ++i)
        out << QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return out;
}

} // namespace tq::sys
