// Sparse maps from packed block keys (GridIndex.h) to blocks they own: open addressing with
// linear probing from a multiplicative hash, the table at most half full.
//
// SparseBlockMap (one thread at a time): blocks are pooled: Clear empties the map but keeps every
// block for reuse, so a rebuild allocates nothing, and Release frees them. A block pointer stays
// valid until Clear or Release; a block handed out again after Clear keeps its old contents, so
// the caller initialises what Insert returns.
//
// ConcurrentBlockMap: Find may run on several threads at once and beside FindOrInsert, without
// a lock; insertions take a mutex among themselves. A block is initialised before any thread can
// find it, and a pointer stays valid until Release.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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

    std::size_t Slot(std::uint64_t key) const { return gridindex::HashSlot(key, m_bits); }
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

template <class Block>
class ConcurrentBlockMap {
public:
    ConcurrentBlockMap() { Release(); }
    ConcurrentBlockMap(const ConcurrentBlockMap&) = delete;
    ConcurrentBlockMap& operator=(const ConcurrentBlockMap&) = delete;

    // Null when the key has no block yet (also while another thread is inserting it).
    Block* Find(std::uint64_t key) const { return m_table.load(std::memory_order_acquire)->Find(key); }
    // The key's block; a new one is made, passed to init and only then made findable. The flag
    // tells whether this call made it.
    template <class Init>
    std::pair<Block*, bool> FindOrInsert(std::uint64_t key, Init&& init)
    {
        std::lock_guard<std::mutex> lock(m_insert);
        Table* table = m_table.load(std::memory_order_relaxed);
        if (Block* b = table->Find(key)) return {b, false};
        m_blocks.push_back(std::make_unique<Block>());
        m_keys.push_back(key);
        Block* b = m_blocks.back().get();
        init(*b);
        if (2 * m_blocks.size() > table->Capacity()) {
            // Readers may still probe the old table: it stays until Release.
            auto grown = std::make_unique<Table>(table->bits + 1);
            for (std::size_t n = 0; n + 1 < m_blocks.size(); ++n) grown->Place(m_keys[n], m_blocks[n].get());
            table = grown.get();
            m_tables.push_back(std::move(grown));
            m_table.store(table, std::memory_order_release);
        }
        table->Place(key, b);
        return {b, true};
    }
    // Frees every block and table; nothing may use the map meanwhile.
    void Release()
    {
        m_blocks.clear();
        m_keys.clear();
        m_tables.clear();
        m_tables.push_back(std::make_unique<Table>(kMinBits));
        m_table.store(m_tables.back().get(), std::memory_order_release);
    }
    // While no insertion runs: the blocks, in the order they were made (n < Size()).
    std::size_t Size() const { return m_blocks.size(); }
    Block* At(std::size_t n) const { return m_blocks[n].get(); }

private:
    static constexpr int kMinBits = 6;
    struct Table {
        explicit Table(int b)
            : bits(b), keys(new std::atomic<std::uint64_t>[std::size_t(1) << b]),
              blocks(new std::atomic<Block*>[std::size_t(1) << b])
        {
            for (std::size_t s = 0; s < Capacity(); ++s) {
                keys[s].store(gridindex::kNoKey, std::memory_order_relaxed);
                blocks[s].store(nullptr, std::memory_order_relaxed);
            }
        }
        std::size_t Capacity() const { return std::size_t(1) << bits; }
        Block* Find(std::uint64_t key) const
        {
            const std::size_t mask = Capacity() - 1;
            for (std::size_t s = gridindex::HashSlot(key, bits);; s = (s + 1) & mask) {
                const std::uint64_t k = keys[s].load(std::memory_order_acquire);
                if (k == key) return blocks[s].load(std::memory_order_relaxed);
                if (k == gridindex::kNoKey) return nullptr;
            }
        }
        // The block first, then its key with release: a reader that sees the key sees the block.
        void Place(std::uint64_t key, Block* b)
        {
            const std::size_t mask = Capacity() - 1;
            std::size_t s = gridindex::HashSlot(key, bits);
            while (keys[s].load(std::memory_order_relaxed) != gridindex::kNoKey) s = (s + 1) & mask;
            blocks[s].store(b, std::memory_order_relaxed);
            keys[s].store(key, std::memory_order_release);
        }
        int bits;
        std::unique_ptr<std::atomic<std::uint64_t>[]> keys;
        std::unique_ptr<std::atomic<Block*>[]> blocks;
    };

    std::atomic<Table*> m_table{nullptr};
    std::vector<std::unique_ptr<Table>> m_tables;  // the current one last
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<std::uint64_t> m_keys;  // beside m_blocks
    std::mutex m_insert;
};

}  // namespace vrkimplicit
