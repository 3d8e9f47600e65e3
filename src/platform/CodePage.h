#pragma once
// Conversion between UTF-8 (what Qt and the terminal give us) and the
// Windows-1251 code page, in which a password is handed to the cipher: a
// Cyrillic letter is one byte, and an ASCII text gives the same bytes either way.

#include <optional>
#include <string>
#include <string_view>

// The Windows-1251 bytes of a UTF-8 text; nothing when a character has no
// Windows-1251 form or the text is not valid UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// The UTF-8 form of Windows-1251 bytes. Every byte but 0x98 has one; 0x98
// becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);
