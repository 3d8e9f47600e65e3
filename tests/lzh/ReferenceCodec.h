#pragma once
// A plain, step-by-step encoder and decoder of the compressed stream, kept
// apart from the unit (own state, no callbacks, no buffers) so that the
// unit's tuned loops can be compared with it byte for byte. Written for
// clarity, not speed: do not optimise it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzhtest {

using Bytes = std::vector<std::uint8_t>;

struct TReferenceStats {
    std::size_t Splays = 0;       // insertions that ended at depth 30 or more
    std::uint32_t MaxDepth = 0;   // deepest insertion seen
    std::uint64_t Insertions = 0;
    std::uint64_t TotalDepth = 0; // sum of the depths of all insertions
};

Bytes ReferenceEncode(const Bytes& input, TReferenceStats* stats = nullptr);
Bytes ReferenceDecode(const Bytes& stream);

// One item of a stream, as the flag bits say.
struct TStreamItem {
    bool Literal = false;
    std::uint8_t Byte = 0;        // literal
    std::uint32_t Position = 0;   // pair: absolute ring position 0..4095
    std::uint32_t Length = 0;     // pair: 3..18
};

struct TParsedStream {
    std::vector<TStreamItem> Items;
    std::size_t Groups = 0;              // flag bytes read
    bool EndsWithEmptyGroup = false;     // the last flag byte had no item behind it
    bool CutInsidePair = false;          // the stream ended after a pair's first byte
};

TParsedStream ParseStream(const Bytes& stream);

} // namespace lzhtest
