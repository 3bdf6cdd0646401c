#pragma once
// Text tests that know only ASCII: letter case folded for A-Z alone (registry value names, group
// names), and the line breaks that would split a protocol line or a stored line. UTF-8 bytes are
// compared as they are.
#include <string_view>

namespace tarvelle {

char AsciiLower(char c);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The text holds a CR or an LF.
bool HasLineBreak(std::string_view text);

// The value of one hexadecimal digit (either letter case), or -1 for any other byte.
int HexDigitValue(char c);

}  // namespace tarvelle
