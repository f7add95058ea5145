#pragma once
// Text that is not well-formed XML, or a document the settings store refuses to walk.
// Callers catch it by type; every other exception passes on.
#include "platform/system/RuntimeException.h"

namespace tq::settings {

class XmlException : public tq::sys::RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

} // namespace tq::settings
