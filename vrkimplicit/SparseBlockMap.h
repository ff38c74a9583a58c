// A sparse map from packed block keys (GridIndex.h) to blocks it owns: open addressing with
// linear probing from a multiplicative hash, the table at most half full. Blocks are pooled:
// Clear empties the map but keeps every block for reuse, so a rebuild allocates nothing, and
// Release frees them. A block pointer stays valid until Clear or Release; a block handed out
// again after Clear keeps its old contents, so the caller initialises what Insert returns.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vrkimplicit/GridIndex.h"

namespace vrkimplicit {

template <class Block>
class SparseBlockMap {
public:
    SparseBlockMap() { Rehash(kMinBits); }
    SparseBlockMap(const SparseBlockMap&) = delete;
    SparseBlockMap& operator=(const SparseBlockMap&) = delete;

    // Null when the key has no block.
    Block* Find(std::uint64_t key) const
    {
        const std::size_t mask = m_keys.size() - 1;
        for (std::size_t s = Slot(key);; s = (s + 1) & mask) {
            if (m_keys[s] == key) return m_blocks[s];
            if (m_keys[s] == gridindex::kNoKey) return nullptr;
        }
    }
    // A block for a key that has none yet (a pooled one when there is one).
    Block* Insert(std::uint64_t key)
    {
        if (2 * (m_used + 1) > m_keys.size()) Rehash(m_bits + 1);
        if (m_used == m_pool.size()) m_pool.push_back(std::make_unique<Block>());
        Block* b = m_pool[m_used++].get();
        Place(key, b);
        return b;
    }
    // Empties the map; the blocks stay pooled.
    void Clear()
    {
        std::fill(m_keys.begin(), m_keys.end(), gridindex::kNoKey);
        m_used = 0;
    }
    // Empties the map and frees the blocks and the table.
    void Release()
    {
        m_pool.clear();
        m_used = 0;
        m_keys.clear();
        m_blocks.clear();
        Rehash(kMinBits);
    }
    std::size_t Size() const { return m_used; }
    // The blocks in the map, in the order they were inserted (n < Size()).
    Block* At(std::size_t n) const { return m_pool[n].get(); }

private:
    static constexpr int kMinBits = 6;

    std::size_t Slot(std::uint64_t key) const
    {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
    }
    void Place(std::uint64_t key, Block* b)
    {
        const std::size_t mask = m_keys.size() - 1;
        std::size_t s = Slot(key);
        while (m_keys[s] != gridindex::kNoKey) s = (s + 1) & mask;
        m_keys[s] = key;
        m_blocks[s] = b;
    }
    void Rehash(int bits)
    {
        std::vector<std::uint64_t> keys(std::size_t(1) << bits, gridindex::kNoKey);
        std::vector<Block*> blocks(std::size_t(1) << bits, nullptr);
        keys.swap(m_keys);
        blocks.swap(m_blocks);
        m_bits = bits;
        for (std::size_t s = 0; s < keys.size(); ++s)
            if (keys[s] != gridindex::kNoKey) Place(keys[s], blocks[s]);
    }

    std::vector<std::uint64_t> m_keys;
    std::vector<Block*> m_blocks;  // beside m_keys, slot by slot
    int m_bits = 0;
    std::vector<std::unique_ptr<Block>> m_pool;
    std::size_t m_used = 0;  // m_pool[0, m_used) are in the map
};

}  // namespace vrkimplicit
