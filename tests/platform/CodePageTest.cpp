/*
 * Tests the conversion between UTF-8 and Windows-1251 in both directions. Utf8ToCp1251 returns no
 * value for input that is malformed or has a character outside the page, while Cp1251ToUtf8
 * returns text. The expected UTF-8 is built by Utf8Of rather than by the converter.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The UTF-8 bytes of a code point of the Basic Multilingual Plane, built by
// hand so that the expected values do not come from the converter under test.
std::string Utf8Of(unsigned cp) {
    // Picks one, two or three bytes by the size of the code point. For example, 0x0410 (the letter
    // at 0xC0) gives 0xD0 0x90, since 0x410 >> 6 = 0x10 and 0x410 & 0x3F = 0x10.
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

struct PairCase {
    const char* Name;
    unsigned CodePoint;
    unsigned char Byte;
};

// Windows-1251 places: the 64 letters А..я run from 0xC0 to 0xFF in Unicode
// order (U+0410..U+044F); the rest below are single places of the table.
const PairCase kSingles[] = {
    {"Ё", 0x0401, 0xA8},
    {"ё", 0x0451, 0xB8},
    {"euro sign", 0x20AC, 0x88},
    {"numero sign", 0x2116, 0xB9},
    {"Ђ", 0x0402, 0x80},
    {"Џ", 0x040F, 0x8F},
    {"џ", 0x045F, 0x9F},
    {"Ў", 0x040E, 0xA1},
    {"no-break space", 0x00A0, 0xA0},
    {"section sign", 0x00A7, 0xA7},
    {"left guillemet", 0x00AB, 0xAB},
    {"em dash", 0x2014, 0x97},
    {"trade mark", 0x2122, 0x99},
    {"Ґ", 0x0490, 0xA5},
    {"ґ", 0x0491, 0xB4},
};

TEST(CodePage, AsciiIsUnchanged) {
    std::string all;
    for (int c = 0; c < 0x80; ++c) {
        all += static_cast<char>(c);
    }
    const auto cp = Utf8ToCp1251(all);
    ASSERT_TRUE(cp.has_value());
    EXPECT_EQ(*cp, all);
    EXPECT_EQ(Cp1251ToUtf8(all), all);
    // Empty input must give an empty string, not the empty optional used for refusal.
    EXPECT_EQ(Utf8ToCp1251(""), std::optional<std::string>(""));
}

TEST(CodePage, CyrillicAlphabetOccupiesC0ToFF) {
    // Letter i maps to code point 0x0410 + i and to byte 0xC0 + i, so i = 63 pairs U+044F with
    // 0xFF.
    for (unsigned i = 0; i < 64; ++i) {
        const std::string utf8 = Utf8Of(0x0410 + i);
        const std::string byte(1, static_cast<char>(0xC0 + i));
        EXPECT_EQ(Utf8ToCp1251(utf8), std::optional<std::string>(byte)) << "letter " << i;
        EXPECT_EQ(Cp1251ToUtf8(byte), utf8) << "letter " << i;
    }
}

TEST(CodePage, SinglePlaces) {
    for (const auto& c : kSingles) {
        const std::string utf8 = Utf8Of(c.CodePoint);
        const std::string byte(1, static_cast<char>(c.Byte));
        EXPECT_EQ(Utf8ToCp1251(utf8), std::optional<std::string>(byte)) << c.Name;
        EXPECT_EQ(Cp1251ToUtf8(byte), utf8) << c.Name;
    }
}

TEST(CodePage, PasswordWord) {
    const auto cp = Utf8ToCp1251("Пароль 12");
    ASSERT_TRUE(cp.has_value());
    EXPECT_EQ(*cp, "\xCF\xE0\xF0\xEE\xEB\xFC 12");
    EXPECT_EQ(Cp1251ToUtf8(*cp), "Пароль 12");
}

TEST(CodePage, EveryDefinedByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        // 0x98 has no character, so its round trip cannot return the byte; its handling is checked
        // separately below.
        if (b == 0x98) {
            continue;
        }
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(byte);
        EXPECT_EQ(Utf8ToCp1251(utf8), std::optional<std::string>(byte)) << "byte " << b;
    }
}

TEST(CodePage, UndefinedByteBecomesReplacementCharacter) {
    // The undefined byte becomes U+FFFD (EF BF BD) and conversion goes on, so the following 0xC0
    // still gives D0 90.
    EXPECT_EQ(Cp1251ToUtf8("a\x98\xC0"), "a\xEF\xBF\xBD\xD0\x90");
}

struct RefusalCase {
    const char* Name;
    std::string Utf8;
};

const RefusalCase kRefusals[] = {
    {"CJK character", "пароль\xE4\xB8\xAD"},
    {"emoji", "\xF0\x9F\x98\x80"},
    {"Latin letter outside the page", "\xC3\xA9"}, // é
    {"truncated sequence", "ab\xD0"},
    {"lone continuation byte", "\x80"},
    {"byte never valid in UTF-8", "\xFF"},
    {"overlong slash", "\xC0\xAF"},
    {"encoded surrogate", "\xED\xA0\x80"},
};

TEST(CodePage, RefusesWhatHasNoWindows1251Form) {
    for (const auto& c : kRefusals) {
        // The whole input is refused even when a prefix converts, as with the Cyrillic word
        // followed by a CJK character.
        EXPECT_EQ(Utf8ToCp1251(c.Utf8), std::nullopt) << c.Name;
    }
}

} // namespace
