// Integer lattice arithmetic shared by the library's sparse grids: floors, power-of-two block
// coordinates and the packed key of a lattice point. A key holds each coordinate in 21 bits
// with an offset of 2^20 (i highest, k lowest, so keys order points by i, then j, then k);
// it is valid for coordinates in [-2^20, 2^20), and kNoKey (all ones) is never a valid key.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vrkimplicit {
namespace gridindex {

constexpr int kKeyBits = 21;
constexpr int kKeyOffset = 1 << 20;
constexpr std::uint64_t kKeyMask = (std::uint64_t(1) << kKeyBits) - 1;
constexpr std::uint64_t kNoKey = ~std::uint64_t(0);

constexpr std::uint64_t PackKey(int i, int j, int k)
{
    return ((std::uint64_t(std::uint32_t(i + kKeyOffset)) & kKeyMask) << (2 * kKeyBits)) |
           ((std::uint64_t(std::uint32_t(j + kKeyOffset)) & kKeyMask) << kKeyBits) |
           (std::uint64_t(std::uint32_t(k + kKeyOffset)) & kKeyMask);
}
// Coordinate `axis` (0 = i, 1 = j, 2 = k) of a packed key.
constexpr int KeyCoord(std::uint64_t key, int axis)
{
    return int((key >> ((2 - axis) * kKeyBits)) & kKeyMask) - kKeyOffset;
}
inline void UnpackKey(std::uint64_t key, int& i, int& j, int& k)
{
    i = KeyCoord(key, 0);
    j = KeyCoord(key, 1);
    k = KeyCoord(key, 2);
}

// Slot of a key in a hash table of 2^bits slots (multiplicative hash).
constexpr std::size_t HashSlot(std::uint64_t key, int bits)
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Floor of a float known to lie well inside the int range (no library call).
inline int FloorToInt(float v)
{
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i));
}
// Floor and ceiling of a / b for b > 0, any sign of a.
template <class I>
constexpr I FloorDiv(I a, I b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
template <class I>
constexpr I CeilDiv(I a, I b)
{
    return -FloorDiv<I>(-a, b);
}
// The block of 2^bits points per side holding coordinate c, and c's place inside it (an
// arithmetic shift floors, so negative coordinates work too).
constexpr int BlockOf(int c, int bits) { return c >> bits; }
constexpr int LocalIn(int c, int bits) { return c & ((1 << bits) - 1); }

}  // namespace gridindex
}  // namespace vrkimplicit
