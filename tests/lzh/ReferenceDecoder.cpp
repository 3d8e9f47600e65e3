// The decoder and a stream parser written out plainly: a 4096-byte ring that
// starts as zeros with the write position at 4078, groups of a flag byte and
// up to eight items, least significant flag bit first.
#include "ReferenceCodec.h"

#include <array>

namespace lzhtest {

Bytes ReferenceDecode(const Bytes& stream)
{
    std::array<std::uint8_t, 4096> ring{};
    std::uint32_t r = 4078;
    Bytes output;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::uint8_t flags = stream[at++];
        for (int bit = 0; bit < 8 && at < stream.size(); ++bit) {
            if (flags & (1u << bit)) {
                const std::uint8_t c = stream[at++];
                ring[r] = c;
                r = (r + 1) % 4096;
                output.push_back(c);
            } else {
                if (at + 1 >= stream.size())
                    return output; // a pair cut after its first byte makes nothing
                const std::uint32_t b0 = stream[at];
                const std::uint32_t b1 = stream[at + 1];
                at += 2;
                const std::uint32_t position = b0 | ((b1 >> 4) << 8);
                const std::uint32_t length = (b1 & 0x0F) + 3;
                for (std::uint32_t k = 0; k < length; ++k) {
                    const std::uint8_t c = ring[(position + k) % 4096];
                    ring[r] = c;
                    r = (r + 1) % 4096;
                    output.push_back(c);
                }
            }
        }
    }
    return output;
}

TParsedStream ParseStream(const Bytes& stream)
{
    TParsedStream parsed;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::uint8_t flags = stream[at++];
        ++parsed.Groups;
        parsed.EndsWithEmptyGroup = at == stream.size();
        for (int bit = 0; bit < 8 && at < stream.size(); ++bit) {
            TStreamItem item;
            if (flags & (1u << bit)) {
                item.Literal = true;
                item.Byte = stream[at++];
            } else {
                if (at + 1 >= stream.size()) {
                    parsed.CutInsidePair = true;
                    return parsed;
                }
                item.Position = stream[at] | ((stream[at + 1] >> 4) << 8);
                item.Length = (stream[at + 1] & 0x0Fu) + 3;
                at += 2;
            }
            parsed.Items.push_back(item);
        }
    }
    return parsed;
}

} // namespace lzhtest
