#pragma once

#include <cstdint>
#include <string_view>

namespace vordane {

// Number parsing with the results of the 32-bit C runtime the games were written against, whatever the
// width of `long` and whatever the process locale. Nothing else in the engine calls atoi/strtol/strtoul.

// `atoi`: ASCII white space, optional sign, decimal digits; saturates at INT32_MIN/INT32_MAX.
int32_t AtoiWin32(std::string_view text);

// `strtol` with a 32-bit long in base 10 or 16 ("0x" prefix optional in base 16): saturates.
// `consumed` (when given) receives the number of bytes that belong to the number, 0 when none.
int32_t StrtolWin32(std::string_view text, int base, size_t* consumed = nullptr);

// `strtoul` with a 32-bit unsigned long in base 10 or 16: white space, optional sign, digits
// accumulated in 64 bits; 0xFFFFFFFF on overflow, otherwise a '-' negates modulo 2^32.
uint32_t StrtoulWin32(std::string_view text, int base, size_t* consumed = nullptr);

} // namespace vordane
