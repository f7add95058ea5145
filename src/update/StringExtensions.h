#pragma once
#include <QString>
#include <cstdint>

namespace tq::update {

// The integer value of a text: its leading decimal number (after any blanks; sign,
// fraction and exponent allowed), 0 when it does not start with one, with the fraction
// dropped (toward zero) and values beyond the 32-bit range held at its ends.
std::int32_t ToInteger(const QString& text);

} // namespace tq::update
