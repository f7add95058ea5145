#include "StringExtensions.h"

#include "settings/Conversions.h"

namespace tq::update {

// The settings reader already reads a leading number the same way; only the clamp to
// 32 bits is added here.
std::int32_t ToInteger(const QString& text) {
    return tq::settings::ToInt32(tq::settings::Val(text));
}

} // namespace tq::update
