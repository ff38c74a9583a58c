// A growing list kept in fixed-size blocks: appending never moves an entry, so indices and
// references stay valid while the list grows; clearing keeps the blocks for the next fill.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace Wml {

template <class T>
class DynamicVector {
public:
    static constexpr std::size_t kDefaultBlockSize = 2048;

    // A block size of 0 takes the default.
    explicit DynamicVector(std::size_t blockSize = 0) : m_blockSize(blockSize ? blockSize : kDefaultBlockSize) {}

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t GetBlockSize() const { return m_blockSize; }
    // Blocks allocated so far (kept across clear).
    std::size_t GetBlockCount() const { return m_blocks.size(); }

    T& operator[](std::size_t i) { return m_blocks[i / m_blockSize][i % m_blockSize]; }
    const T& operator[](std::size_t i) const { return m_blocks[i / m_blockSize][i % m_blockSize]; }

    // Appends a copy and returns its index; opens a new block when the last one is full.
    std::size_t push_back(const T& value)
    {
        Append() = value;
        return m_size - 1;
    }
    // Takes the next slot, reset to a default value.
    T& Append()
    {
        const std::size_t block = m_size / m_blockSize;
        if (block == m_blocks.size()) m_blocks.push_back(std::make_unique<T[]>(m_blockSize));
        T& slot = m_blocks[block][m_size++ % m_blockSize];
        slot = T();
        return slot;
    }

    // Empties the list; the blocks stay allocated.
    void clear() { m_size = 0; }

private:
    std::size_t m_blockSize;
    std::size_t m_size = 0;
    std::vector<std::unique_ptr<T[]>> m_blocks;
};

}  // namespace Wml
