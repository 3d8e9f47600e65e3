// The compression unit: unit-level state, the buffered byte streams over the
// two callbacks, the stream decoder and the match-tree encoder.
#include "lzh/LZH.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t RingSize = 4096;
constexpr std::uint32_t MaxMatch = 18;
constexpr std::uint32_t Threshold = 2;
constexpr std::uint32_t StartPos = RingSize - MaxMatch; // 4078
constexpr std::uint32_t NilNode = RingSize;             // 4096
constexpr std::uint32_t SplayDepth = 30;

// The work block: the ring and the three tree arrays, in this order. The
// ring's last MaxMatch - 1 bytes repeat its first ones so that a key of 18
// bytes can be read from any position without wrapping.
struct TWorkBlock {
    std::uint8_t Ring[RingSize + MaxMatch - 1];      // 4113
    std::uint32_t LeftChild[RingSize + 1];           // nodes 0..4095, NilNode
    std::uint32_t RightChild[RingSize + 1 + 256];    // ... and the 256 root slots
    std::uint32_t ParentNode[RingSize + 1];          // ... NilNode is a scratch entry
};

bool LZHReady = false;
std::uint8_t* InBuf = nullptr;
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

// Returns false at the end of the input. Once the read callback has said 0,
// InCount is 0 and every further call asks it again.
inline bool GetByte(std::uint8_t& byte)
{
    if (InPos >= InCount) {
        const std::int32_t n = ReadFunc(InBuf);
        InCount = static_cast<std::uint32_t>(n);
        if (n == 0)
            return false;
        InPos = 0;
    }
    byte = InBuf[InPos++];
    return true;
}

inline void PutByte(std::uint8_t byte)
{
    OutBuf[OutPos++] = byte;
    if (OutPos >= IOBufSize) {
        FlushOutBuf();
        OutPos = 0;
    }
}

// ---- decoder ----------------------------------------------------------------

void DecodeStream()
{
    std::uint8_t* const ring = Work->Ring;
    std::uint32_t r = StartPos;
    std::uint32_t flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0xFF00u) == 0) {
            std::uint8_t flagByte;
            if (!GetByte(flagByte))
                break;
            flags = flagByte | 0xFF00u;
        }
        std::uint8_t c;
        if (!GetByte(c))
            break;
        if (flags & 1u) {
            ring[r] = c;
            r = (r + 1) & (RingSize - 1);
            PutByte(c);
        } else {
            std::uint8_t j;
            if (!GetByte(j))
                break;
            std::uint32_t pos = c | ((j & 0xF0u) << 4);
            const std::uint32_t len = (j & 0x0Fu) + 3;
            for (std::uint32_t k = 0; k < len; ++k) {
                const std::uint8_t b = ring[pos & (RingSize - 1)];
                ring[r] = b;
                r = (r + 1) & (RingSize - 1);
                PutByte(b);
                ++pos;
            }
        }
    }
    FlushOutBuf();
}

// ---- match trees and encoder -----------------------------------------------

void ResetTree()
{
    for (std::uint32_t i = 0; i <= NilNode; ++i)
        Work->ParentNode[i] = NilNode;
    for (std::uint32_t i = RingSize + 1; i <= RingSize + 256; ++i)
        Work->RightChild[i] = NilNode;
}

void SplayToTop(std::uint32_t x)
{
    std::uint32_t* const left = Work->LeftChild;
    std::uint32_t* const right = Work->RightChild;
    std::uint32_t* const parent = Work->ParentNode;
    for (;;) {
        const std::uint32_t p = parent[x];
        if (p > NilNode)
            return;
        const std::uint32_t g = parent[p];
        if (g > NilNode) {
            std::uint32_t b;
            if (left[p] == x) {
                b = right[x];
                left[p] = b;
                right[x] = p;
            } else {
                b = left[x];
                right[p] = b;
                left[x] = p;
            }
            right[g] = x;
            parent[b] = p;
            parent[p] = x;
            parent[x] = g;
            return;
        }
        const std::uint32_t gg = parent[g];
        const bool xLeft = left[p] == x;
        const bool pLeft = left[g] == p;
        if (xLeft && pLeft) {
            left[g] = right[p];
            parent[right[p]] = g;
            left[p] = right[x];
            parent[right[x]] = p;
            right[p] = g;
            right[x] = p;
            parent[g] = p;
            parent[p] = x;
        } else if (!xLeft && !pLeft) {
            right[g] = left[p];
            parent[left[p]] = g;
            right[p] = left[x];
            parent[left[x]] = p;
            left[p] = g;
            left[x] = p;
            parent[g] = p;
            parent[p] = x;
        } else if (!xLeft && pLeft) {
            left[g] = right[x];
            parent[right[x]] = g;
            right[p] = left[x];
            parent[left[x]] = p;
            right[x] = g;
            left[x] = p;
            parent[p] = x;
            parent[g] = x;
        } else {
            right[g] = left[x];
            parent[left[x]] = g;
            left[p] = right[x];
            parent[right[x]] = p;
            left[x] = g;
            right[x] = p;
            parent[p] = x;
            parent[g] = x;
        }
        if (gg <= NilNode && left[gg] == g)
            left[gg] = x;
        else
            right[gg] = x;
        parent[x] = gg;
    }
}

void InsertString(std::uint32_t r)
{
    std::uint8_t* const ring = Work->Ring;
    std::uint32_t* const left = Work->LeftChild;
    std::uint32_t* const right = Work->RightChild;
    std::uint32_t* const parent = Work->ParentNode;
    int cmp = 1;
    std::uint32_t p = RingSize + 1 + ring[r];
    left[r] = NilNode;
    right[r] = NilNode;
    MatchLen = 0;
    InsertDepth = 0;
    for (;;) {
        ++InsertDepth;
        if (cmp >= 0) {
            if (right[p] == NilNode) {
                right[p] = r;
                parent[r] = p;
                break;
            }
            p = right[p];
        } else {
            if (left[p] == NilNode) {
                left[p] = r;
                parent[r] = p;
                break;
            }
            p = left[p];
        }
        std::uint32_t i = 1;
        for (; i < MaxMatch; ++i) {
            cmp = int(ring[r + i]) - int(ring[p + i]);
            if (cmp != 0)
                break;
        }
        if (i > MatchLen) {
            MatchPos = p;
            MatchLen = i;
            if (i >= MaxMatch) {
                parent[r] = parent[p];
                left[r] = left[p];
                parent[left[p]] = r;
                right[r] = right[p];
                parent[right[p]] = r;
                if (right[parent[p]] == p)
                    right[parent[p]] = r;
                else
                    left[parent[p]] = r;
                parent[p] = NilNode;
                break;
            }
        }
    }
    if (InsertDepth >= SplayDepth)
        SplayToTop(r);
}

void RemoveString(std::uint32_t p)
{
    std::uint32_t* const left = Work->LeftChild;
    std::uint32_t* const right = Work->RightChild;
    std::uint32_t* const parent = Work->ParentNode;
    if (parent[p] == NilNode)
        return;
    std::uint32_t q;
    if (right[p] == NilNode) {
        q = left[p];
    } else if (left[p] == NilNode) {
        q = right[p];
    } else {
        q = left[p];
        if (right[q] != NilNode) {
            do {
                q = right[q];
            } while (right[q] != NilNode);
            right[parent[q]] = left[q];
            parent[left[q]] = parent[q];
            left[q] = left[p];
            parent[left[p]] = q;
        }
        right[q] = right[p];
        parent[right[p]] = q;
    }
    parent[q] = parent[p];
    if (right[parent[p]] == p)
        right[parent[p]] = q;
    else
        left[parent[p]] = q;
    parent[p] = NilNode;
}

void EncodeStream()
{
    std::uint8_t* const ring = Work->Ring;
    ResetTree();
    GroupBuf[0] = 0;
    std::uint32_t groupLen = 1;
    std::uint8_t flagMask = 1;
    std::uint32_t s = 0;
    std::uint32_t r = StartPos;

    std::uint32_t len = 0;
    std::uint8_t c;
    while (len < MaxMatch && GetByte(c))
        ring[r + len++] = c;
    if (len == 0) {
        FlushOutBuf();
        return;
    }
    for (std::uint32_t i = 1; i <= MaxMatch; ++i)
        InsertString(r - i);
    InsertString(r);

    while (len != 0) {
        if (MatchLen > len)
            MatchLen = len;
        if (MatchLen <= Threshold) {
            MatchLen = 1;
            GroupBuf[0] |= flagMask;
            GroupBuf[groupLen++] = ring[r];
        } else {
            GroupBuf[groupLen++] = static_cast<std::uint8_t>(MatchPos & 0xFFu);
            GroupBuf[groupLen++] =
                static_cast<std::uint8_t>(((MatchPos >> 8) << 4) + (MatchLen - 3));
        }
        flagMask = static_cast<std::uint8_t>(flagMask << 1);
        if (flagMask == 0) {
            for (std::uint32_t k = 0; k < groupLen; ++k)
                PutByte(GroupBuf[k]);
            GroupBuf[0] = 0;
            groupLen = 1;
            flagMask = 1;
        }
        LastMatchLen = MatchLen;
        std::uint32_t i = 0;
        while (i < LastMatchLen) {
            if (!GetByte(c))
                break;
            RemoveString(s);
            ring[s] = c;
            if (s < MaxMatch - 1)
                ring[s + RingSize] = c;
            s = (s + 1) & (RingSize - 1);
            r = (r + 1) & (RingSize - 1);
            InsertString(r);
            ++i;
        }
        while (i < LastMatchLen) {
            ++i;
            RemoveString(s);
            s = (s + 1) & (RingSize - 1);
            r = (r + 1) & (RingSize - 1);
            if (--len != 0)
                InsertString(r);
        }
    }
    for (std::uint32_t k = 0; k < groupLen; ++k)
        PutByte(GroupBuf[k]);
    FlushOutBuf();
}

void StartRun(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc)
{
    InPos = IOBufSize;
    InCount = IOBufSize;
    OutPos = 0;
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
    OutBuf = new (std::nothrow) std::uint8_t[IOBufSize];
    Work = new (std::nothrow) TWorkBlock;
    if (!InBuf || !OutBuf || !Work)
        LZHDone();
    return LZHReady;
}

void LZHDone()
{
    delete[] InBuf;
    InBuf = nullptr;
    delete[] OutBuf;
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
    StartRun(readFunc, writeFunc);
    std::memset(Work->Ring, 0, sizeof Work->Ring);
    DecodeStream();
}
