#pragma once
// Whole numbers as people type them: optional sign, decimal digits, within 32 bits. Nothing else
// (no blanks, no hex, no trailing text) is a number.
#include <cstdint>
#include <string_view>

namespace tarvelle {

bool ParseInteger(std::string_view text, std::int32_t& out);

}  // namespace tarvelle
