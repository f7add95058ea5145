#include "RuntimeException.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace tq::sys {

RuntimeException::RuntimeException(const QString& message)
    : RuntimeException(message, CaptureStack(2)) {}

RuntimeException::RuntimeException(const QString& message, QStringList stack)
    : std::runtime_error(message.toStdString()), mMessage(message), mStack(std::move(stack)) {}

namespace {

// One call-stack entry: the function's name, demangled, when the symbol tables name it (the
// application exports its own with its dynamic symbols); else the module and the offset in it.
QString DescribeFrame(void* address) {
    Dl_info info{};
    if (!dladdr(address, &info))
        return QStringLiteral("0x%1").arg(quintptr(address), 0, 16);
    if (info.dli_sname) {
        int status = -1;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        const QString name =
            QString::fromLocal8Bit(status == 0 && demangled ? demangled : info.dli_sname);
        std::free(demangled);
        return name;
    }
    const QString module =
        info.dli_fname ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() : QString();
    return QStringLiteral("%1+0x%2").arg(module).arg(quintptr(address) - quintptr(info.dli_fbase),
                                                     0, 16);
}

} // namespace

QStringList RuntimeException::CaptureStack(int skipFrames) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    QStringList out;
    for (int i = skipFrames; i < n; ++i)
        out << DescribeFrame(frames[i]);
    return out;
}

} // namespace tq::sys
