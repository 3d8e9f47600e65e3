// Fixed streams: what the encoder must write for small inputs, and what the
// decoder must make of given streams, including cut and foreign ones.
#include "Harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace lzhtest {
namespace {

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

// Both ends are included, and the counter is unsigned rather than a byte so that last = 0xFF still
// ends the loop instead of wrapping to 0. Range(0x61, 0x68) gives the eight bytes 61..68.
Bytes Range(std::uint8_t first, std::uint8_t last)
{
    Bytes bytes;
    for (unsigned b = first; b <= last; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

// Parts are appended in list order, so Concat({{0xFF}, Range(0x61, 0x68), {0x00}}) is a flag byte,
// eight literals and a final lone flag byte.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The characters become bytes one for one, with no terminating zero.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// "pair cut after its first byte" -> "PairCutAfterItsFirstByte", for test names.
std::string CaseName(const char* name)
{
    // Each run of non-alphanumeric characters is dropped and the next kept character is
    // upper-cased, while the others keep their case, so "17 zero bytes" gives "17ZeroBytes". The
    // result is the gtest parameter name, which may hold only letters, digits and underscores.
    std::string out;
    bool upper = true;
    for (const char* p = name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

struct TStreamCase {
    const char* Name;
    Bytes Input;
    Bytes Stream;
};

// gtest prints a parameter through this overload, so failures and test listings show the case name
// instead of its byte vectors.
void PrintTo(const TStreamCase& c, std::ostream* os) { *os << c.Name; }

class LzhRun : public ::testing::Test {
protected:
    // Every test starts from its own LZHInit and ends with LZHDone, and a failed init stops the
    // test before its body.
    void SetUp() override { ASSERT_TRUE(LZHInit()); }
    void TearDown() override { LZHDone(); }
};

// Inputs whose stream is fixed: each also decodes back to its input.
const TStreamCase EncodeCases[] = {
    {"empty input", {}, {}},
    {"one byte", {0x41}, {0x01, 0x41}},
    {"two bytes", {0x41, 0x42}, {0x03, 0x41, 0x42}},
    {"two zero bytes stay literals", Repeat(0x00, 2), {0x03, 0x00, 0x00}},
    {"three zero bytes from the zero ring", Repeat(0x00, 3), {0x00, 0xDC, 0xF0}},
    {"17 zero bytes", Repeat(0x00, 17), {0x00, 0xDC, 0xFE}},
    {"18 zero bytes", Repeat(0x00, 18), {0x00, 0xDC, 0xFF}},
    {"19 zero bytes", Repeat(0x00, 19), {0x02, 0xDC, 0xFF, 0x00}},
    {"17 bytes 61", Repeat(0x61, 17), {0x01, 0x61, 0xEE, 0xFD}},
    {"18 bytes 61", Repeat(0x61, 18), {0x01, 0x61, 0xEE, 0xFE}},
    {"19 bytes 61", Repeat(0x61, 19), {0x01, 0x61, 0xEE, 0xFF}},
    {"eight literals end with a lone flag byte", Range(0x61, 0x68),
     Concat({{0xFF}, Range(0x61, 0x68), {0x00}})},
    {"sixteen literals", Range(0x61, 0x70), Concat({{0xFF}, Range(0x61, 0x68), {0xFF}, Range(0x69, 0x70), {0x00}})},
    {"hello four times less one byte", Text("hello hello hello hello"),
     {0x3F, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xEE, 0xFE}},
    {"ab twenty times", Text("abababababababababababababababababababab"),
     {0x33, 0x61, 0x62, 0xEE, 0xFF, 0x00, 0x0F, 0x61, 0x62}},
};

class EncodeVectors : public LzhRun, public ::testing::WithParamInterface<TStreamCase> {};

TEST_P(EncodeVectors, EncoderWritesTheFixedStream)
{
    const auto& c = GetParam();
    const TRunLog log = RunEncode(c.Input);
    EXPECT_EQ(Hex(log.Output), Hex(c.Stream)) << c.Name;
}

// Every encoder vector also goes through the decoder, so each row pins both directions of the
// format.
TEST_P(EncodeVectors, FixedStreamDecodesToTheInput)
{
    const auto& c = GetParam();
    const TRunLog log = RunDecode(c.Stream);
    EXPECT_EQ(Hex(log.Output), Hex(c.Input)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Lzh, EncodeVectors, ::testing::ValuesIn(EncodeCases),
                         [](const auto& testInfo) { return CaseName(testInfo.param.Name); });

// Streams the decoder must accept as they are, including some the encoder
// never writes (cut pairs, positions never written, lone flag bytes).
const TStreamCase DecodeCases[] = {
    {"empty stream", {}, {}},
    {"one literal", {0x41}, {0x01, 0x41}},
    {"pair from the zero ring", Repeat(0x00, 18), {0x00, 0xDC, 0xFF}},
    {"pair that copies what it produces", Repeat(0x41, 19), {0x01, 0x41, 0xEE, 0xFF}},
    {"pair of length 17 after six literals", Text("hello hello hello hello"),
     {0x3F, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xEE, 0xFE}},
    {"lone final flag byte makes nothing", Range(0x61, 0x68), Concat({{0xFF}, Range(0x61, 0x68), {0x00}})},
    {"pair wraps from ring position 4095 to 0", Concat({Range(0x01, 0x14), {0x12, 0x13, 0x14}}),
     Concat({{0xFF}, Range(0x01, 0x08), {0xFF}, Range(0x09, 0x10), {0x0F, 0x11, 0x12, 0x13, 0x14, 0xFF, 0xF0}})},
    {"pair names positions never written", Repeat(0x00, 3), {0x00, 0x41, 0xF0}},
    {"pair cut after its first byte", {}, {0x00, 0xDC}},
    {"pair cut after its first byte behind flag FE", {}, {0xFE, 0x41}},
    {"pair cut after a literal", {0x41}, {0x01, 0x41, 0x10}},
    {"lone flag byte 00", {}, {0x00}},
    {"lone flag byte 01", {}, {0x01}},
    {"lone flag byte FF", {}, {0xFF}},
};

class DecodeVectors : public LzhRun, public ::testing::WithParamInterface<TStreamCase> {};

TEST_P(DecodeVectors, DecoderExpandsTheStream)
{
    const auto& c = GetParam();
    const TRunLog log = RunDecode(c.Stream);
    EXPECT_EQ(Hex(log.Output), Hex(c.Input)) << c.Name;
    // The decoder must hand over its whole output in exactly one write of the output size. For the
    // empty, cut and lone-flag streams that is a single write of 0 bytes.
    EXPECT_EQ(log.WriteCounts, std::vector<std::int32_t>{static_cast<std::int32_t>(c.Input.size())}) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Lzh, DecodeVectors, ::testing::ValuesIn(DecodeCases),
                         [](const auto& testInfo) { return CaseName(testInfo.param.Name); });

// 63 records 41 42 43 i: ascending keys chain up in the tree of byte 41 until
// an insertion ends at depth 30 and its node moves to the top; the later
// records then find their match at that node first.
TEST_F(LzhRun, RestructuringDecidesThePairPositions)
{
    Bytes input;
    for (std::uint8_t i = 1; i <= 0x3F; ++i)
        input.insert(input.end(), {0x41, 0x42, 0x43, i});
    ASSERT_EQ(input.size(), 252u);

    const TRunLog log = RunEncode(input);
    // Worked size: the first record gives 4 literals and each of the other 62 gives a pair and a
    // literal, 128 items in all. 66 literal bytes, plus 62 two-byte pairs, plus 17 flag bytes (16
    // full groups of 8 and the empty final group) make 207.
    ASSERT_EQ(log.Output.size(), 207u);
    const TParsedStream parsed = ParseStream(log.Output);
    ASSERT_EQ(parsed.Items.size(), 128u);
    EXPECT_EQ(parsed.Groups, 17u);
    EXPECT_TRUE(parsed.EndsWithEmptyGroup);
    EXPECT_FALSE(parsed.CutInsidePair);

    // Nothing earlier in the input matches the first record, so its four bytes must come out as
    // literals.
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(parsed.Items[k].Literal) << "item " << k;
        EXPECT_EQ(parsed.Items[k].Byte, input[k]) << "item " << k;
    }
    for (std::uint32_t record = 2; record <= 63; ++record) {
        // Record r (2..63) owns item 4 + 2(r - 2) and the one after it: a pair of length 3 for 41
        // 42 43, then its counter byte, which equals r because the counter starts at 1.
        const TStreamItem& pair = parsed.Items[4 + 2 * (record - 2)];
        const TStreamItem& literal = parsed.Items[5 + 2 * (record - 2)];
        // The three expected positions step by 116 bytes modulo 4096 (4078 + 116 = 4194 → 98, and
        // 98 + 116 = 214), which is 29 records of 4 bytes apart.
        const std::uint32_t expectedPosition = record <= 30 ? 4078 : record <= 59 ? 98 : 214;
        ASSERT_FALSE(pair.Literal) << "record " << record;
        EXPECT_EQ(pair.Length, 3u) << "record " << record;
        EXPECT_EQ(pair.Position, expectedPosition) << "record " << record;
        ASSERT_TRUE(literal.Literal) << "record " << record;
        EXPECT_EQ(literal.Byte, record) << "record " << record;
    }

    // Beyond the parsed positions, the stream must also expand back to the 252 input bytes.
    EXPECT_EQ(FirstDifference(RunDecode(log.Output).Output, input), "");
}

} // namespace
} // namespace lzhtest
