// The encoder written out step by step: one tree per first byte over the
// strings at the last 4078 ring positions, greedy longest match, and the
// move-to-top by splay rotations when an insertion ends 30 or more levels
// deep. Node numbers index the arrays directly; NilNode (4096) is no node and
// 4097 + c is the root slot of byte c.
#include "ReferenceCodec.h"

#include <array>

namespace lzhtest {
namespace {

// N is the ring size, and also the index used as "no node".
constexpr std::uint32_t N = 4096;   // ring size
constexpr std::uint32_t F = 18;     // longest match
// Matches of length 2 or less are written as literals instead of pairs.
constexpr std::uint32_t Threshold = 2;
// Nil equals N, and FLeft and FParent have N + 1 entries, so writes such as FParent[FLeft[p]] = r
// when FLeft[p] is Nil land harmlessly in slot 4096.
constexpr std::uint32_t Nil = N;

// Holds one run's state. Run refills the arrays but not FNext or FOutput, so a second Run on the
// same object would continue after the first input and append to the first output.
class TReferenceEncoder {
public:
    TReferenceEncoder(const Bytes& input, TReferenceStats* stats) : FInput(input), FStats(stats) {}

    Bytes Run()
    {
        FRing.fill(0);
        FLeft.fill(0);
        FRight.fill(0);
        FParent.fill(0);
        // ResetTree
        for (std::uint32_t i = 0; i <= N; ++i)
            FParent[i] = Nil;
        // The tree for byte c hangs from FRight[N + 1 + c], and these roots start empty.
        for (std::uint32_t i = N + 1; i <= N + 256; ++i)
            FRight[i] = Nil;

        // A flag byte plus eight items of at most two bytes each gives 17.
        std::array<std::uint8_t, 17> group{};
        std::uint32_t groupLen = 1;
        std::uint32_t flagMask = 1;
        std::uint32_t s = 0;
        // r starts at 4078, the decoder's write position; s is the oldest position, the next one
        // to be overwritten.
        std::uint32_t r = N - F;

        std::uint32_t len = 0;
        std::uint8_t c = 0;
        while (len < F && NextByte(c)) {
            FRing[r + len] = c;
            ++len;
        }
        if (len == 0)
            return FOutput;
        // Inserts the 18 zero-filled positions before r and then r itself, so a leading run of
        // zeros can already match the ring.
        for (std::uint32_t i = 1; i <= F; ++i)
            InsertString(r - i);
        InsertString(r);

        while (len != 0) {
            // Caps the match at the lookahead still held: with 2 bytes left, an 18-byte match
            // becomes 2 and is emitted as a literal.
            if (FMatchLen > len)
                FMatchLen = len;
            if (FMatchLen <= Threshold) {
                // Setting the length to 1 makes the slide below advance by one byte.
                FMatchLen = 1;
                group[0] = static_cast<std::uint8_t>(group[0] | flagMask);
                group[groupLen++] = FRing[r];
            } else {
                // Packs the low 8 bits of the position, then its high 4 bits above length - 3:
                // position 0x123 with length 5 gives 0x23, 0x12.
                group[groupLen++] = static_cast<std::uint8_t>(FMatchPos & 0xFF);
                group[groupLen++] = static_cast<std::uint8_t>(((FMatchPos >> 8) << 4) + (FMatchLen - 3));
            }
            // After eight items the mask shifts out to 0 and the full group is flushed.
            flagMask = (flagMask << 1) & 0xFF;
            if (flagMask == 0) {
                FOutput.insert(FOutput.end(), group.begin(), group.begin() + groupLen);
                group[0] = 0;
                groupLen = 1;
                flagMask = 1;
            }
            const std::uint32_t lastMatchLen = FMatchLen;
            std::uint32_t i = 0;
            for (; i < lastMatchLen; ++i) {
                if (!NextByte(c))
                    break;
                RemoveString(s);
                FRing[s] = c;
                // Mirrors the first 17 bytes past N so that FRing[p + i] with i up to 17 never
                // needs wrapping.
                if (s < F - 1)
                    FRing[s + N] = c;
                s = (s + 1) % N;
                r = (r + 1) % N;
                InsertString(r);
            }
            // Once input ends, the window keeps sliding without new bytes and shrinks len; a
            // position is no longer inserted when len reaches 0.
            while (i < lastMatchLen) {
                ++i;
                RemoveString(s);
                s = (s + 1) % N;
                r = (r + 1) % N;
                --len;
                if (len != 0)
                    InsertString(r);
            }
        }
        // Flushes the last group even when it holds only its flag byte: 8 literals give 1 + 8
        // bytes, then a lone 0 flag, for 10 = n + n/8 + 1.
        FOutput.insert(FOutput.end(), group.begin(), group.begin() + groupLen);
        return FOutput;
    }

private:
    bool NextByte(std::uint8_t& c)
    {
        if (FNext >= FInput.size())
            return false;
        c = FInput[FNext++];
        return true;
    }

    bool IsRootSlot(std::uint32_t node) const { return node > Nil; }

    // Starts at the root slot with cmp = 1 so that the first step goes right. Comparison begins at
    // offset 1 because every node in this tree shares the first byte. The longest match found on
    // the way is recorded, and each level visited adds one to depth.
    void InsertString(std::uint32_t r)
    {
        int cmp = 1;
        std::uint32_t p = N + 1 + FRing[r];
        FLeft[r] = Nil;
        FRight[r] = Nil;
        FMatchLen = 0;
        std::uint32_t depth = 0;
        for (;;) {
            ++depth;
            if (cmp >= 0) {
                if (FRight[p] == Nil) {
                    FRight[p] = r;
                    FParent[r] = p;
                    break;
                }
                p = FRight[p];
            } else {
                if (FLeft[p] == Nil) {
                    FLeft[p] = r;
                    FParent[r] = p;
                    break;
                }
                p = FLeft[p];
            }
            std::uint32_t i = 1;
            while (i < F) {
                cmp = static_cast<int>(FRing[r + i]) - static_cast<int>(FRing[p + i]);
                if (cmp != 0)
                    break;
                ++i;
            }
            // The strict > keeps the first node visited on ties; an 18-byte match instead replaces
            // that node with r.
            if (i > FMatchLen) {
                FMatchPos = p;
                FMatchLen = i;
                if (i == F) {
                    // Equal keys: the new node takes the old one's place.
                    FParent[r] = FParent[p];
                    FLeft[r] = FLeft[p];
                    FParent[FLeft[p]] = r;
                    FRight[r] = FRight[p];
                    FParent[FRight[p]] = r;
                    if (FRight[FParent[p]] == p)
                        FRight[FParent[p]] = r;
                    else
                        FLeft[FParent[p]] = r;
                    // Marking the replaced node detached makes a later RemoveString of it return
                    // at once.
                    FParent[p] = Nil;
                    break;
                }
            }
        }
        if (FStats) {
            FStats->MaxDepth = depth > FStats->MaxDepth ? depth : FStats->MaxDepth;
            ++FStats->Insertions;
            FStats->TotalDepth += depth;
        }
        // An insertion 30 or more levels deep moves r to the top.
        if (depth >= 30) {
            if (FStats)
                ++FStats->Splays;
            SplayToTop(r);
        }
    }

    // Rotates x upward in pairs, choosing zig-zig or zig-zag by the sides of x and its parent. It
    // ends with a single rotation when the grandparent is a root slot, or stops when the parent
    // already is one.
    void SplayToTop(std::uint32_t x)
    {
        for (;;) {
            const std::uint32_t p = FParent[x];
            if (IsRootSlot(p))
                return;
            const std::uint32_t g = FParent[p];
            if (IsRootSlot(g)) {
                // p is the top node: one rotation.
                std::uint32_t b;
                if (FLeft[p] == x) {
                    b = FRight[x];
                    FLeft[p] = b;
                    FRight[x] = p;
                } else {
                    b = FLeft[x];
                    FRight[p] = b;
                    FLeft[x] = p;
                }
                // A root slot holds its tree only through FRight.
                FRight[g] = x;
                FParent[b] = p;
                FParent[p] = x;
                FParent[x] = g;
                return;
            }
            const std::uint32_t gg = FParent[g];
            const bool xIsLeft = FLeft[p] == x;
            const bool pIsLeft = FLeft[g] == p;
            if (xIsLeft && pIsLeft) {
                FLeft[g] = FRight[p];
                FParent[FRight[p]] = g;
                FLeft[p] = FRight[x];
                FParent[FRight[x]] = p;
                FRight[p] = g;
                FRight[x] = p;
                FParent[g] = p;
                FParent[p] = x;
            } else if (!xIsLeft && !pIsLeft) {
                FRight[g] = FLeft[p];
                FParent[FLeft[p]] = g;
                FRight[p] = FLeft[x];
                FParent[FLeft[x]] = p;
                FLeft[p] = g;
                FLeft[x] = p;
                FParent[g] = p;
                FParent[p] = x;
            } else if (!xIsLeft && pIsLeft) {
                FLeft[g] = FRight[x];
                FParent[FRight[x]] = g;
                FRight[p] = FLeft[x];
                FParent[FLeft[x]] = p;
                FRight[x] = g;
                FLeft[x] = p;
                FParent[p] = x;
                FParent[g] = x;
            } else {
                FRight[g] = FLeft[x];
                FParent[FLeft[x]] = g;
                FLeft[p] = FRight[x];
                FParent[FRight[x]] = p;
                FLeft[x] = g;
                FRight[x] = p;
                FParent[p] = x;
                FParent[g] = x;
            }
            // Root slots are checked first because FLeft has no entries for them; they use FRight
            // alone.
            if (!IsRootSlot(gg) && FLeft[gg] == g)
                FLeft[gg] = x;
            else
                FRight[gg] = x;
            FParent[x] = gg;
        }
    }

    // Positions never inserted or already replaced have a Nil parent and are skipped. Otherwise p
    // is replaced by its only child, or by its predecessor when it has two.
    void RemoveString(std::uint32_t p)
    {
        if (FParent[p] == Nil)
            return;
        std::uint32_t q;
        if (FRight[p] == Nil) {
            q = FLeft[p];
        } else if (FLeft[p] == Nil) {
            q = FRight[p];
        } else {
            q = FLeft[p];
            // The predecessor is the rightmost node of the left subtree; it is unhooked there and
            // takes over p's left subtree.
            if (FRight[q] != Nil) {
                while (FRight[q] != Nil)
                    q = FRight[q];
                FRight[FParent[q]] = FLeft[q];
                FParent[FLeft[q]] = FParent[q];
                FLeft[q] = FLeft[p];
                FParent[FLeft[p]] = q;
            }
            FRight[q] = FRight[p];
            FParent[FRight[p]] = q;
        }
        FParent[q] = FParent[p];
        // Works for root slots too, since FRight covers indices up to N + 256.
        if (FRight[FParent[p]] == p)
            FRight[FParent[p]] = q;
        else
            FLeft[FParent[p]] = q;
        FParent[p] = Nil;
    }

    const Bytes& FInput;
    TReferenceStats* FStats;
    std::size_t FNext = 0;
    Bytes FOutput;
    // FRing has 17 mirror bytes past N; FLeft and FParent include the Nil slot; FRight also holds
    // the 256 root slots.
    std::array<std::uint8_t, N + F - 1> FRing{};
    std::array<std::uint32_t, N + 1> FLeft{};
    std::array<std::uint32_t, N + 257> FRight{};
    std::array<std::uint32_t, N + 1> FParent{};
    std::uint32_t FMatchPos = 0;
    std::uint32_t FMatchLen = 0;
};

} // namespace

Bytes ReferenceEncode(const Bytes& input, TReferenceStats* stats)
{
    TReferenceEncoder encoder(input, stats);
    return encoder.Run();
}

} // namespace lzhtest
