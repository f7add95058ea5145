#pragma once
// An error with a message and the call stack at the point it was raised. Whatever
// escapes an event handler ends up in the application's unhandled-exception handler.
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tq::sys {

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const QString& message);
    RuntimeException(const QString& message, QStringList stack);

    QString Message() const { return mMessage; }
    // One entry per call-stack frame, innermost first; may be empty.
    const QStringList& Stack() const { return mStack; }

    // The calling thread's current call stack, one text per frame.
    static QStringList CaptureStack(int skipFrames = 1);

private:
    QString mMessage;
    QStringList mStack;
};

// A nil object was used where an object was needed.
class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

} // namespace tq::sys
