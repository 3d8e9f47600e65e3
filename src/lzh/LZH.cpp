// The compression unit: unit-level state, the buffered byte streams over the
// two callbacks, the stream decoder and the match-tree encoder.
//
// The stream must come out the same to the byte on every build (it is stored
// inside encrypted files), so every tuned loop here keeps exactly the order of
// tree operations of the plain algorithm; tests/lzh holds a plain encoder
// and decoder that the tuned ones are checked against.
#include "lzh/LZH.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t RingSize = 4096;
constexpr std::uint32_t RingMask = RingSize - 1;
constexpr std::uint32_t MaxMatch = 18;
constexpr std::uint32_t Threshold = 2;
constexpr std::uint32_t StartPos = RingSize - MaxMatch; // 4078: where a stream's first byte goes
constexpr std::uint32_t NilNode = RingSize;             // 4096: no node
constexpr std::uint32_t RootSlot = NilNode + 1;         // 4097 + c: root slot of the tree of byte c
constexpr std::uint32_t SplayDepth = 30;
constexpr std::uint32_t NodeCount = RootSlot + 256;     // nodes, NilNode's scratch entry, root slots

// A tree node: its two links and the bytes 1 to 4 of its key (the 18 ring
// bytes from its position on), big-endian so that comparing the numbers
// compares the bytes in order. A key does not change while its node is in a
// tree: the ring byte at s is overwritten only after node s has been removed,
// and every key in the trees ends before s. Keeping its first bytes beside
// the links lets a step of the walk decide its direction from one load, and
// keeps the node array (35 KB) small enough for a first-level data cache.
struct alignas(8) TNode {
    std::uint32_t Key;
    std::uint16_t Child[2]; // [0] smaller keys (left), [1] larger keys (right)
};

// The work block. The ring's MaxMatch - 1 bytes after position 4095 repeat
// positions 0 to 16, so that a key of 18 bytes can be read from any position
// without wrapping; a few bytes of padding let the comparison load 8 bytes at
// a time at the very end. Root slots use only Child[1].
struct TWorkBlock {
    std::uint8_t Ring[RingSize + MaxMatch - 1 + 8];
    TNode Nodes[NodeCount];
    std::uint16_t ParentNode[RingSize + 1]; // NilNode's entry is a scratch entry nothing reads
    // What the insertion of each position found (MatchLen, MatchPos): the
    // encoder may insert a few positions ahead of the one it codes.
    std::uint8_t FoundLen[RingSize];
    std::uint16_t FoundPos[RingSize];
};

bool LZHReady = false;
std::uint8_t* InBuf = nullptr;
// OutBuf is preceded, in the same allocation, by RingSize bytes that hold the
// last RingSize bytes written before OutBuf[0] (zeros at the start of a run).
// The decoder copies pairs straight from the output already written, so this
// area plays the part of the ring across a flush.
std::uint8_t* OutBufBlock = nullptr;
std::uint8_t* OutBuf = nullptr;
TWorkBlock* Work = nullptr;
std::uint32_t InPos = IOBufSize;
std::uint32_t InCount = IOBufSize;
std::uint32_t OutPos = 0;
TLZHReadFunc ReadFunc = nullptr;
TLZHWriteFunc WriteFunc = nullptr;
std::uint32_t MatchPos = 0;
std::uint32_t MatchLen = 0;
std::uint32_t LastMatchLen = 0;
std::uint32_t InsertDepth = 0;
std::uint8_t GroupBuf[17] = {};

// ---- buffered byte streams ------------------------------------------------

// Hands the waiting bytes to the write callback; OutPos is left alone.
void FlushOutBuf()
{
    WriteFunc(OutBuf, static_cast<std::int32_t>(OutPos));
}

// Writes out a full OutBuf and keeps its last RingSize bytes in front of it.
[[gnu::noinline]] void FlushFullOutBuf()
{
    FlushOutBuf();
    std::memcpy(OutBuf - RingSize, OutBuf + IOBufSize - RingSize, RingSize);
    OutPos = 0;
}

// Asks the read callback for more input; false at the end of the input.
// Once the callback has said 0, InCount is 0 and every further GetByte asks
// it again.
[[gnu::noinline]] bool RefillInBuf()
{
    const std::int32_t n = ReadFunc(InBuf);
    InCount = static_cast<std::uint32_t>(n);
    if (n == 0)
        return false;
    InPos = 0;
    return true;
}

// Returns false at the end of the input.
[[gnu::always_inline]] inline bool GetByte(std::uint8_t& byte)
{
    if (InPos >= InCount && !RefillInBuf())
        return false;
    byte = InBuf[InPos++];
    return true;
}

[[gnu::always_inline]] inline void PutByte(std::uint8_t byte)
{
    OutBuf[OutPos++] = byte;
    if (OutPos >= IOBufSize)
        FlushFullOutBuf();
}

// ---- decoder ----------------------------------------------------------------

// A group is a flag byte and up to 8 items; bit k of the flag byte (least
// significant first) marks item k a literal (1) or a pair (0). A pair holds a
// 12-bit absolute ring position P and a length L of 3 to 18. The write
// position is r = (StartPos + OutPos) mod 4096, since OutBuf is handed on
// only when full and its size is a multiple of 4096. The byte at ring
// position P is the one written d = ((r - P - 1) mod 4096) + 1 bytes back
// (4096 when P = r); before the stream's first byte the ring holds zeros. So
// a pair is a copy of L bytes from d bytes back in the output, byte by byte,
// which repeats bytes the same pair has just produced when d < L.
constexpr std::uint32_t Distance(std::uint32_t outPos, std::uint32_t position)
{
    return ((StartPos + outPos - position - 1) & RingMask) + 1;
}

// Copies a pair when d < 16, where source and destination overlap.
[[gnu::noinline]] void CopyOverlapping(std::uint8_t* dst, std::uint32_t distance, std::uint32_t length)
{
    const std::uint8_t* src = dst - distance;
    for (std::uint32_t k = 0; k < length; ++k)
        dst[k] = src[k];
}

// The most a group can take from the input (flag byte and 8 pairs) plus what
// the fast path's 18-byte copies of literals read beyond it, and the most a
// group can produce plus what its copies write beyond the last item.
constexpr std::uint32_t GroupInputReach = 1 + 8 * 2 + MaxMatch;
constexpr std::uint32_t GroupOutputReach = 8 * MaxMatch + MaxMatch;

// Decodes one whole group from InBuf into OutBuf. The caller guarantees that
// GroupInputReach bytes of input and GroupOutputReach bytes of room are there,
// so no item needs a bounds test. Every item copies 18 bytes, from the input
// for a literal and from d bytes back for a pair, and then advances by its
// real length: the extra bytes are overwritten by the next items.
[[gnu::always_inline]] inline void DecodeGroupFast()
{
    const std::uint8_t* in = InBuf + InPos;
    std::uint8_t* const out = OutBuf;
    std::uint32_t o = OutPos;
    std::uint32_t flags = *in++;
    if (flags == 0xFFu) {
        // Eight literals, as in data that does not compress.
        std::memcpy(out + o, in, 8);
        InPos = static_cast<std::uint32_t>(in + 8 - InBuf);
        OutPos = o + 8;
        return;
    }
    for (int item = 0; item < 8; ++item, flags >>= 1) {
        const bool literal = flags & 1u;
        const std::uint32_t b1 = in[1];
        const std::uint32_t position = in[0] | ((b1 & 0xF0u) << 4);
        const std::uint32_t distance = Distance(o, position);
        const std::uint32_t length = literal ? 1 : (b1 & 0x0Fu) + 3;
        if (!literal && distance < 16) {
            CopyOverlapping(out + o, distance, length);
        } else {
            // Disjoint for d >= 16; the two bytes at 16 and 17 may have been
            // written by the first copy when d is 16 or 17, which is right.
            const std::uint8_t* src = literal ? in : out + o - distance;
            std::memcpy(out + o, src, 16);
            std::memcpy(out + o + 16, src + 16, 2);
        }
        in += literal ? 1 : 2;
        o += length;
    }
    InPos = static_cast<std::uint32_t>(in - InBuf);
    OutPos = o;
}

void DecodeStream()
{
    std::uint8_t flags;
    for (;;) {
        if (InPos < InCount && InCount - InPos >= GroupInputReach && OutPos + GroupOutputReach <= IOBufSize) {
            DecodeGroupFast();
            continue;
        }
        // Near the end of either buffer: one group, byte by byte.
        if (!GetByte(flags))
            break;
        for (int item = 0; item < 8; ++item, flags = static_cast<std::uint8_t>(flags >> 1)) {
            std::uint8_t c;
            if (!GetByte(c))
                goto done;
            if (flags & 1u) {
                PutByte(c);
                continue;
            }
            std::uint8_t j;
            if (!GetByte(j))
                goto done; // a pair cut after its first byte produces nothing
            const std::uint32_t distance = Distance(OutPos, c | ((j & 0xF0u) << 4));
            const std::uint32_t length = (j & 0x0Fu) + 3;
            for (std::uint32_t k = 0; k < length; ++k)
                PutByte(OutBuf[static_cast<std::int32_t>(OutPos) - static_cast<std::int32_t>(distance)]);
        }
    }
done:
    FlushOutBuf();
}

// ---- match trees and encoder -----------------------------------------------

// One tree per first byte holds the strings at the last 4078 ring positions.
// Nodes are ring positions; a node is in a tree exactly when its ParentNode
// is not NilNode, and a top node's parent is its root slot (above NilNode).
// Keys are ordered by their bytes 1 to 17 (byte 0 is the tree's).

void ResetTree()
{
    std::uint16_t* const parent = Work->ParentNode;
    for (std::uint32_t i = 0; i <= NilNode; ++i)
        parent[i] = NilNode;
    for (std::uint32_t i = RootSlot; i < NodeCount; ++i) {
        Work->Nodes[i].Child[0] = NilNode;
        Work->Nodes[i].Child[1] = NilNode;
    }
}

// 8 bytes as a little-endian number: the byte first in memory is the lowest.
inline std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

inline std::uint32_t LoadKey(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap32(value);
    return value;
}

// A node as one 64-bit word: the key in the low half, Child[0] and Child[1]
// in the high half, whichever the machine's byte order.
inline std::uint64_t LoadNode(const TNode* node, std::uint32_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(sizeof(TNode) == 8);
        std::uint64_t word;
        std::memcpy(&word, &node[n], 8);
        return word;
    } else {
        const TNode& at = node[n];
        return at.Key | (std::uint64_t{at.Child[0]} << 32) | (std::uint64_t{at.Child[1]} << 48);
    }
}

// Length of the common beginning of the keys at a and b when their bytes 1
// to 4 agree: 5 to 18 (18 when the keys are equal), and whether a's key is
// the larger at the first difference.
struct TTail {
    std::uint32_t Length;
    bool Larger;
};

[[gnu::always_inline]] inline TTail CompareTail(const std::uint8_t* ring, std::uint32_t a, std::uint32_t b)
{
    // Bytes 5 to 12, then 13 to 17; the first differing byte is the lowest
    // set byte of the XOR.
    for (std::uint32_t at = 5; at < MaxMatch; at += 8) {
        std::uint64_t diff = Load64(ring + a + at) ^ Load64(ring + b + at);
        if (at + 8 > MaxMatch)
            diff &= (std::uint64_t{1} << (8 * (MaxMatch - at))) - 1;
        if (diff != 0) {
            const std::uint32_t i = at + (static_cast<std::uint32_t>(std::countr_zero(diff)) >> 3);
            return {i, ring[a + i] > ring[b + i]};
        }
    }
    return {MaxMatch, false};
}

void SplayToTop(std::uint32_t x)
{
    TNode* const node = Work->Nodes;
    std::uint16_t* const parent = Work->ParentNode;
    auto left = [node](std::uint32_t n) -> std::uint16_t& { return node[n].Child[0]; };
    auto right = [node](std::uint32_t n) -> std::uint16_t& { return node[n].Child[1]; };
    auto link = [](std::uint32_t n) { return static_cast<std::uint16_t>(n); };
    for (;;) {
        const std::uint32_t p = parent[x];
        if (p > NilNode)
            return; // x is the top node
        const std::uint32_t g = parent[p];
        if (g > NilNode) {
            // p is the top node: one rotation.
            std::uint32_t b;
            if (left(p) == x) {
                b = right(x);
                left(p) = link(b);
                right(x) = link(p);
            } else {
                b = left(x);
                right(p) = link(b);
                left(x) = link(p);
            }
            right(g) = link(x);
            parent[b] = link(p);
            parent[p] = link(x);
            parent[x] = link(g);
            return;
        }
        const std::uint32_t gg = parent[g];
        const bool xLeft = left(p) == x;
        const bool pLeft = left(g) == p;
        if (xLeft && pLeft) { // zig-zig
            left(g) = right(p);
            parent[right(p)] = link(g);
            left(p) = right(x);
            parent[right(x)] = link(p);
            right(p) = link(g);
            right(x) = link(p);
            parent[g] = link(p);
            parent[p] = link(x);
        } else if (!xLeft && !pLeft) { // zig-zig
            right(g) = left(p);
            parent[left(p)] = link(g);
            right(p) = left(x);
            parent[left(x)] = link(p);
            left(p) = link(g);
            left(x) = link(p);
            parent[g] = link(p);
            parent[p] = link(x);
        } else if (!xLeft && pLeft) { // zig-zag
            left(g) = right(x);
            parent[right(x)] = link(g);
            right(p) = left(x);
            parent[left(x)] = link(p);
            right(x) = link(g);
            left(x) = link(p);
            parent[p] = link(x);
            parent[g] = link(x);
        } else { // zig-zag
            right(g) = left(x);
            parent[left(x)] = link(g);
            left(p) = right(x);
            parent[right(x)] = link(p);
            left(x) = link(g);
            right(x) = link(p);
            parent[p] = link(x);
            parent[g] = link(x);
        }
        if (gg <= NilNode && left(gg) == g)
            left(gg) = link(x);
        else
            right(gg) = link(x);
        parent[x] = link(gg);
    }
}

// Inserts node r into the tree of its first byte, walking down from the top
// and comparing keys on the way: MatchPos and MatchLen end as the first node
// met with the longest common beginning, and a node with an equal key is
// replaced by r. An insertion that ends 30 or more levels deep moves r to the
// top, which cuts the chains that strings arriving in sorted order build.
//
// The walk is a chain of dependent loads, so it is written as a state that
// advances one level per Step: two insertions into different trees can then
// advance side by side and the processor overlaps their loads.
class TInsertion {
public:
    TInsertion() = default;

    [[gnu::always_inline]] explicit TInsertion(std::uint32_t r)
        : FRing(Work->Ring), FNode(Work->Nodes), FR(r), FKey(LoadKey(FRing + r + 1)), FP(RootSlot + FRing[r])
    {
        FNode[r].Key = FKey;
        FNode[r].Child[0] = NilNode;
        FNode[r].Child[1] = NilNode;
        FNext = FNode[FP].Child[1]; // the root slot has only this link
    }

    // Goes one level down; true once r is linked in.
    [[gnu::always_inline]] bool Step()
    {
        std::uint16_t* const parent = Work->ParentNode;
        if (FNext == NilNode) {
            FNode[FP].Child[FDir] = static_cast<std::uint16_t>(FR);
            parent[FR] = static_cast<std::uint16_t>(FP);
            return true;
        }
        FP = FNext;
        // Key and both links in one load; the link to follow is picked by a
        // select as soon as the keys are compared.
        const std::uint64_t word = LoadNode(FNode, FP);
        const std::uint32_t other = static_cast<std::uint32_t>(word);
        const std::uint32_t smaller = static_cast<std::uint16_t>(word >> 32);
        const std::uint32_t larger = static_cast<std::uint16_t>(word >> 48);
        std::uint32_t length;
        if (FKey != other) [[likely]] {
            length = 1 + (static_cast<std::uint32_t>(std::countl_zero(FKey ^ other)) >> 3);
            FDir = FKey > other;
            FNext = FKey > other ? larger : smaller;
        } else {
            const TTail tail = CompareTail(FRing, FR, FP);
            length = tail.Length;
            FDir = tail.Larger;
            FNext = tail.Larger ? larger : smaller;
            if (length == MaxMatch) {
                // Equal keys: r takes p's place, p leaves the tree.
                FBestLen = length;
                FBestPos = FP;
                const std::uint32_t p = FP;
                const std::uint32_t pp = parent[p];
                const std::uint16_t l = FNode[p].Child[0];
                const std::uint16_t g = FNode[p].Child[1];
                parent[FR] = static_cast<std::uint16_t>(pp);
                FNode[FR].Child[0] = l;
                parent[l] = static_cast<std::uint16_t>(FR);
                FNode[FR].Child[1] = g;
                parent[g] = static_cast<std::uint16_t>(FR);
                if (FNode[pp].Child[1] == p)
                    FNode[pp].Child[1] = static_cast<std::uint16_t>(FR);
                else
                    FNode[pp].Child[0] = static_cast<std::uint16_t>(FR);
                parent[p] = NilNode;
                return true;
            }
        }
        // Strictly longer only: of equally long matches the first met stays.
        // Written as selects, not a branch, whose outcome would be a coin
        // toss at every level.
        const bool better = length > FBestLen;
        FBestLen = better ? length : FBestLen;
        FBestPos = better ? FP : FBestPos;
        ++FDepth;
        return false;
    }

    // Publishes the match and restructures a deep tree; after Step said true.
    void Finish()
    {
        MatchLen = FBestLen;
        if (MatchLen != 0)
            MatchPos = FBestPos; // an empty tree leaves MatchPos as it was
        Work->FoundLen[FR] = static_cast<std::uint8_t>(MatchLen);
        Work->FoundPos[FR] = static_cast<std::uint16_t>(MatchPos);
        InsertDepth = FDepth;
        if (FDepth >= SplayDepth)
            SplayToTop(FR);
    }

private:
    const std::uint8_t* FRing = nullptr;
    TNode* FNode = nullptr;
    std::uint32_t FR = 0;
    std::uint32_t FKey = 0;  // bytes 1 to 4 of r's key
    std::uint32_t FP = 0;    // the node the walk stands on
    std::uint32_t FDir = 1;  // which link of FP leads on
    std::uint32_t FNext = 0; // and the node it leads to
    std::uint32_t FDepth = 1;
    std::uint32_t FBestLen = 0; // the longest match met so far, and where
    std::uint32_t FBestPos = 0;
};

[[gnu::always_inline]] inline void InsertString(std::uint32_t r)
{
    TInsertion insertion(r);
    while (!insertion.Step()) {
    }
    insertion.Finish();
}

// Two insertions into different trees, side by side: r + 1 and r + 2. Each
// publishes its result in the order of the positions.
[[gnu::always_inline]] inline void InsertTwoStrings(std::uint32_t r)
{
    TInsertion first((r + 1) & RingMask);
    TInsertion second((r + 2) & RingMask);
    bool firstDone = false;
    bool secondDone = false;
    while (!firstDone && !secondDone) {
        firstDone = first.Step();
        secondDone = second.Step();
    }
    while (!firstDone)
        firstDone = first.Step();
    while (!secondDone)
        secondDone = second.Step();
    first.Finish();
    second.Finish();
}

// Takes node p out of its tree, if it is in one: a node with two children is
// replaced by the largest key of its left subtree.
[[gnu::always_inline]] inline void RemoveString(std::uint32_t p)
{
    TNode* const node = Work->Nodes;
    std::uint16_t* const parent = Work->ParentNode;
    const std::uint32_t pp = parent[p];
    if (pp == NilNode)
        return;
    const std::uint16_t l = node[p].Child[0];
    const std::uint16_t g = node[p].Child[1];
    std::uint16_t q;
    if (g == NilNode) {
        q = l;
    } else if (l == NilNode) {
        q = g;
    } else {
        q = l;
        if (node[q].Child[1] != NilNode) {
            do {
                q = node[q].Child[1];
            } while (node[q].Child[1] != NilNode);
            const std::uint16_t qp = parent[q];
            const std::uint16_t ql = node[q].Child[0];
            node[qp].Child[1] = ql;
            parent[ql] = qp;
            node[q].Child[0] = l;
            parent[l] = q;
        }
        node[q].Child[1] = g;
        parent[g] = q;
    }
    parent[q] = static_cast<std::uint16_t>(pp);
    if (node[pp].Child[1] == p)
        node[pp].Child[1] = q;
    else
        node[pp].Child[0] = q;
    parent[p] = NilNode;
}

// The encoder moves on one input byte at a time: remove node s, store the
// byte at s, insert the position after r. That order of tree operations does
// not depend on what is coded, so the steps may run ahead of the coding as
// long as each insertion's result is kept (FoundLen, FoundPos), and as long
// as they use only bytes already in InBuf (the read callback is then asked at
// exactly the moment it would be asked one step at a time).
//
// Up to MaxBatch steps from (s, r) are taken together, removals first and
// then the insertions side by side, when that gives the same trees: the new
// positions r + 1, r + 2, ... start with different bytes (so go into
// different trees), and no node removed by a later step is in the tree of an
// earlier insertion. Keys never reach the bytes stored by later steps: the
// key of r + k ends at s + k - 1. IndependentSteps says how many steps can go
// together: 0 when InBuf is used up (take one step the ordinary way, through
// GetByte). Two walks side by side already hide most of the load latency;
// more gave nothing measurable.
constexpr std::uint32_t MaxBatch = 2;

[[gnu::always_inline]] inline std::uint32_t IndependentSteps(std::uint32_t s, std::uint32_t r)
{
    if (InPos >= InCount)
        return 0;
    const std::uint32_t available = InCount - InPos;
    const std::uint8_t* const ring = Work->Ring;
    const std::uint16_t* const parent = Work->ParentNode;
    std::uint8_t first[MaxBatch];
    std::uint32_t k = 0;
    for (; k < MaxBatch && k < available; ++k) {
        const std::uint8_t b = ring[(r + 1 + k) & RingMask];
        const std::uint32_t removed = (s + k) & RingMask;
        const bool removedInTree = parent[removed] != NilNode;
        bool clash = false;
        for (std::uint32_t e = 0; e < k; ++e)
            clash |= first[e] == b || (removedInTree && first[e] == ring[removed]);
        if (clash)
            break;
        first[k] = b;
    }
    return k;
}

// Takes `count` (1 to MaxBatch) independent steps from (s, r) with bytes from
// InBuf; returns count.
[[gnu::always_inline]] inline std::uint32_t TakeSteps(std::uint32_t count, std::uint32_t s, std::uint32_t r)
{
    std::uint8_t* const ring = Work->Ring;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t at = (s + k) & RingMask;
        const std::uint8_t c = InBuf[InPos++];
        RemoveString(at);
        ring[at] = c;
        if (at < MaxMatch - 1)
            ring[at + RingSize] = c;
    }
    if (count == 2)
        InsertTwoStrings(r);
    else
        InsertString((r + 1) & RingMask);
    return count;
}

// Greedy parse: at every step the longest match of up to 18 bytes, found by
// the insertion of the current position, or a literal when it is shorter
// than 3. Runs after LZHEncode's resets; ends with FlushOutBuf.
void EncodeStream()
{
    std::uint8_t* const ring = Work->Ring;
    ResetTree();
    GroupBuf[0] = 0;
    std::uint32_t groupLen = 1;
    std::uint8_t flagMask = 1;
    std::uint32_t s = 0;
    std::uint32_t r = StartPos;

    // Fill the look-ahead: up to 18 bytes at 4078 on.
    std::uint32_t len = 0;
    std::uint8_t c;
    while (len < MaxMatch && GetByte(c))
        ring[r + len++] = c;
    if (len == 0) {
        FlushOutBuf();
        return;
    }
    // The 18 positions before the first byte hold zeros followed by the first
    // bytes, so a stream can begin with pairs copied from the zero ring.
    for (std::uint32_t i = 1; i <= MaxMatch; ++i)
        InsertString(r - i);
    InsertString(r);

    // Steps already taken by the trees beyond r: inserted positions whose
    // results wait in FoundLen / FoundPos.
    std::uint32_t ahead = 0;
    while (len != 0) {
        MatchLen = Work->FoundLen[r];
        MatchPos = Work->FoundPos[r];
        if (MatchLen > len)
            MatchLen = len;
        if (MatchLen <= Threshold) {
            MatchLen = 1;
            GroupBuf[0] |= flagMask;
            GroupBuf[groupLen++] = ring[r];
        } else {
            GroupBuf[groupLen++] = static_cast<std::uint8_t>(MatchPos & 0xFFu);
            GroupBuf[groupLen++] = static_cast<std::uint8_t>(((MatchPos >> 8) << 4) + (MatchLen - 3));
        }
        flagMask = static_cast<std::uint8_t>(flagMask << 1);
        if (flagMask == 0) {
            for (std::uint32_t k = 0; k < groupLen; ++k)
                PutByte(GroupBuf[k]);
            GroupBuf[0] = 0;
            groupLen = 1;
            flagMask = 1;
        }
        // Move on by the bytes just coded: the oldest string leaves its tree
        // before its position takes a new byte, and the new current string
        // goes in. At the end of the input the look-ahead shrinks instead.
        LastMatchLen = MatchLen;
        std::uint32_t i = 0;
        while (i < LastMatchLen) {
            if (ahead == 0) {
                const std::uint32_t batch = IndependentSteps(s, r);
                if (batch == 0) {
                    if (!GetByte(c))
                        break;
                    RemoveString(s);
                    ring[s] = c;
                    if (s < MaxMatch - 1)
                        ring[s + RingSize] = c;
                    InsertString((r + 1) & RingMask);
                    ahead = 1;
                } else {
                    ahead = TakeSteps(batch, s, r);
                }
            }
            --ahead;
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            ++i;
        }
        while (i < LastMatchLen) {
            ++i;
            RemoveString(s);
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            if (--len != 0)
                InsertString(r);
        }
    }
    // The last group, also when it holds only its flag byte 0.
    for (std::uint32_t k = 0; k < groupLen; ++k)
        PutByte(GroupBuf[k]);
    FlushOutBuf();
}

void StartRun(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc)
{
    InPos = IOBufSize;
    InCount = IOBufSize; // the first GetByte calls the read callback
    OutPos = 0;
    std::memset(OutBuf - RingSize, 0, RingSize);
    ReadFunc = readFunc;
    WriteFunc = writeFunc;
}

} // namespace

bool LZHInit()
{
    if (LZHReady)
        return true;
    LZHReady = true;
    // Allocation failures come back as null pointers: LZHInit never throws.
    InBuf = new (std::nothrow) std::uint8_t[IOBufSize];
    OutBufBlock = new (std::nothrow) std::uint8_t[RingSize + IOBufSize];
    OutBuf = OutBufBlock ? OutBufBlock + RingSize : nullptr;
    Work = new (std::nothrow) TWorkBlock;
    if (!InBuf || !OutBufBlock || !Work)
        LZHDone();
    return LZHReady;
}

void LZHDone()
{
    delete[] InBuf;
    InBuf = nullptr;
    delete[] OutBufBlock;
    OutBufBlock = nullptr;
    OutBuf = nullptr;
    delete Work;
    Work = nullptr;
    LZHReady = false;
}

void LZHEncode(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc)
{
    if (!LZHReady)
        return;
    StartRun(readFunc, writeFunc);
    InsertDepth = 0;
    MatchPos = 0;
    MatchLen = 0;
    LastMatchLen = 0;
    std::memset(Work, 0, sizeof(TWorkBlock));
    std::memset(GroupBuf, 0, sizeof GroupBuf);
    EncodeStream();
}

void LZHDecode(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc)
{
    if (!LZHReady)
        return;
    // The ring starts as zeros: here the RingSize bytes before OutBuf, which
    // StartRun has cleared.
    StartRun(readFunc, writeFunc);
    DecodeStream();
}
