// A uniform grid of field samples filled on demand and kept until invalidated. Grid point
// (i, j, k) lies at origin + cellSize * (i, j, k). Samples live in sparse blocks that own 16^3
// grid points and also keep copies of the neighbouring points a stencil may reach (19^3
// floats, one contiguous 27 KB block per touched region), found through a hash table, so that
// a warm interpolation reads one block; each missing sample of a stencil is evaluated in one
// ValueBatch call.
//
// Threads: outside the thread pool, one thread at a time. Inside ParallelFor bodies the samplers
// (GetSample, SampleTri*) may run on several threads at once, with no lock on the warm path:
// blocks are published through the block map (made and initialised, then made findable) and
// never move or go until Invalidate(true); every sample is a relaxed atomic float that is either
// missing (NaN) or the field's value at its grid point, which every thread computes alike, so two
// threads that fill one sample write the same bits and any reader sees either. Results are
// therefore the same for any thread count. Invalidation, the setters and the statistics run only
// while nothing samples the grid (between parallel regions), as edits do.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "vrkimplicit/GridIndex.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/SparseBlockMap.h"
#include "vrkimplicit/parallel/ThreadPool.h"

namespace vrkimplicit {

class AdaptiveUniformGrid3D {
public:
    explicit AdaptiveUniformGrid3D(float cellSize = 1.0f, const Wml::Vector3f& origin = Wml::Vector3f::ZERO);
    ~AdaptiveUniformGrid3D();
    AdaptiveUniformGrid3D(const AdaptiveUniformGrid3D&) = delete;
    AdaptiveUniformGrid3D& operator=(const AdaptiveUniformGrid3D&) = delete;

    // Moving the origin drops every sample (they no longer sit at grid points).
    void SetOrigin(const Wml::Vector3f& origin);
    const Wml::Vector3f& GetOrigin() const { return m_origin; }
    float GetCellSize() const { return m_cellSize; }
    // Sets the cell size directly (drops every sample when it changes); non-positive ignored.
    void SetCellSize(float cellSize);

    // Cell size such that the box's longest side spans `resolution` cells. A changed cell size
    // drops every sample; unless bForce, a new size within 25% of the current one is ignored,
    // so small changes of the bounds keep the samples. Remembers the box for the statistics.
    // False (unchanged) for an empty box or resolution 0.
    bool SetVoxelSize(const Wml::AxisAlignedBox3f& box, unsigned int resolution, bool bForce);

    // Drops every sample; with bFreeMemory the blocks are released too (else kept for reuse).
    void Invalidate(bool bFreeMemory = false);
    // Drops exactly the samples whose grid points lie in the box (grid coordinates: same
    // space as the origin).
    void Invalidate(const Wml::AxisAlignedBox3f& box);

    // Points beyond about a million cells from the origin, or not finite, are evaluated directly
    // (nothing is cached for them).
    // The field's sample at a grid point (evaluated now if missing).
    float GetSample(int i, int j, int k, ScalarField* field);
    // Tri-linear interpolation of the 8 surrounding samples.
    float SampleTriLinear(float x, float y, float z, ScalarField* field);
    // Tri-quadratic Lagrange interpolation of the 27 samples around the nearest grid point:
    // exact at grid points, third-order accurate between them.
    float SampleTriQuadratic(float x, float y, float z, ScalarField* field);
    // SampleTriLinear with its most common case inline, for callers that sample point by
    // point: the stencil lies in the block found last and every sample is there (outside
    // parallel regions; inside them this is SampleTriLinear).
    float SampleTriLinearInline(float x, float y, float z, ScalarField* field)
    {
        constexpr float kLimit = 1.0e6f;
        if (InParallelRegion()) return SampleTriLinear(x, y, z, field);
        const float gx = (x - m_origin.X()) * m_invCellSize, gy = (y - m_origin.Y()) * m_invCellSize,
                    gz = (z - m_origin.Z()) * m_invCellSize;
        if (m_lastSamples && std::fabs(gx) < kLimit && std::fabs(gy) < kLimit && std::fabs(gz) < kLimit) {
            const int i0 = gridindex::FloorToInt(gx), j0 = gridindex::FloorToInt(gy), k0 = gridindex::FloorToInt(gz);
            if ((i0 >> kBlockBits) == m_lastCoord[0] && (j0 >> kBlockBits) == m_lastCoord[1] &&
                (k0 >> kBlockBits) == m_lastCoord[2]) {
                constexpr int kRow = kBlockSize + 3, kPlane = kRow * kRow;
                const float* s0 = m_lastSamples + ((k0 & (kBlockSize - 1)) + 1) * kPlane +
                                  ((j0 & (kBlockSize - 1)) + 1) * kRow + (i0 & (kBlockSize - 1)) + 1;
                const float tx = gx - static_cast<float>(i0), ty = gy - static_cast<float>(j0),
                            tz = gz - static_cast<float>(k0);
                // Exactly the arithmetic of SampleTriLinear.
                const float* s1 = s0 + kRow;
                const float* s2 = s0 + kPlane;
                const float* s3 = s0 + kPlane + kRow;
                const float a = s0[0] + (s0[1] - s0[0]) * tx, b = s1[0] + (s1[1] - s1[0]) * tx;
                const float c = s2[0] + (s2[1] - s2[0]) * tx, d = s3[0] + (s3[1] - s3[0]) * tx;
                const float e = a + (b - a) * ty, f = c + (d - c) * ty;
                const float v = e + (f - e) * tz;
                if (v == v) return v;
            }
        }
        return SampleTriLinear(x, y, z, field);
    }
    // SampleTriLinear and SampleTriQuadratic at every point points[n] - shift of a batch, with
    // the same results; one call per batch, the warm stencils read in one loop.
    void SampleTriLinearBatch(const Wml::Vector3f* points, float* values, std::size_t count, ScalarField* field,
                              const Wml::Vector3f& shift = Wml::Vector3f::ZERO);
    void SampleTriQuadraticBatch(const Wml::Vector3f* points, float* values, std::size_t count, ScalarField* field,
                                 const Wml::Vector3f& shift = Wml::Vector3f::ZERO);
    // Tri-linear interpolation of central-difference gradients at the 8 surrounding grid points
    // (continuous across cells); value tri-linear.
    void SampleTriLinearGradient(float x, float y, float z, ScalarField* field, float& gx, float& gy, float& gz,
                                 float* value = nullptr);
    // Analytic gradient of the tri-quadratic interpolant; value tri-quadratic.
    void SampleTriQuadraticGradient(float x, float y, float z, ScalarField* field, float& gx, float& gy, float& gz,
                                    float* value = nullptr);

    // Over the grid points inside box: the blocks that could hold them and those allocated,
    // the points and those holding a valid sample.
    void CalculateCellAllocationStats(const Wml::AxisAlignedBox3f& box, unsigned int& totalBlocks,
                                      unsigned int& allocatedBlocks, unsigned int& totalCells,
                                      unsigned int& allocatedCells) const;
    // Over the grid points inside box: a = grid points, b = valid samples, c = field
    // evaluations made for the blocks there since they were allocated (re-evaluations after
    // invalidation included).
    void CalculateCellEvaluationStats(const Wml::AxisAlignedBox3f& box, unsigned int& a, unsigned int& b,
                                      unsigned int& c) const;

    // Field evaluations made by this grid in total (with threads, two may fill one sample at once).
    std::uint64_t GetEvaluationCount() const { return m_evaluations.load(std::memory_order_relaxed); }
    std::size_t GetAllocatedBlockCount() const;

    static constexpr int kBlockBits = 4;
    static constexpr int kBlockSize = 1 << kBlockBits;  // samples per block side
    static constexpr int kBlockSamples = kBlockSize * kBlockSize * kBlockSize;

private:
    struct Block;
    // The private functions take `shared`: true inside a parallel region, where other threads
    // may sample at once, so the lookup memos below (one thread's) are neither read nor written.
    // Through the memos, then the hash table (LookupBlock).
    Block* FindBlock(int bi, int bj, int bk) const;
    Block* LookupBlock(int bi, int bj, int bk) const;
    Block* Find(bool shared, int bi, int bj, int bk) const;
    Block* GetOrCreateBlock(bool shared, int bi, int bj, int bk);
    // Any n^3 stencil (x fastest in out): visits every block that owns part of it, creating
    // blocks and evaluating missing samples in one batch.
    void FetchStencilSlow(bool shared, int i0, int j0, int k0, int n, ScalarField* field, float* out);
    // Keeps the copies of neighbouring samples that each block holds in step with their owners.
    void FillCopiesFromNeighbours(bool shared, Block* b, int bi, int bj, int bk);
    void WriteCopies(bool shared, int i, int j, int k, float value);
    // The batch samplers over an N^3 stencil: locate gives the stencil's first grid point and
    // the weights, warm and cold interpolate from a block or from a gathered stencil.
    template <int N, class Locate, class Warm, class Cold>
    void SampleBatch(bool shared, const Wml::Vector3f* points, float* values, std::size_t count, ScalarField* field,
                     const Wml::Vector3f& shift, Locate locate, Warm warm, Cold cold);
    // Grid coordinates of a point; false when they cannot be cached.
    bool ToGrid(float x, float y, float z, float g[3]) const;

    float m_cellSize;
    float m_invCellSize;
    Wml::Vector3f m_origin;
    Wml::AxisAlignedBox3f m_box;
    unsigned int m_resolution = 0;

    ConcurrentBlockMap<Block> m_map;
    // Recently used blocks, one slot per parity of the block coordinates, so a stencil that
    // straddles up to eight neighbouring blocks finds each without hashing.
    mutable Block* m_recentBlock[8] = {};
    mutable std::uint64_t m_recentKey[8] = {~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0),
                                            ~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0)};
    // The block found last (only blocks that exist), checked before the recent-block cache.
    mutable int m_lastCoord[3] = {-0x7fffffff - 1, 0, 0};
    mutable Block* m_lastBlock = nullptr;
    mutable const float* m_lastSamples = nullptr;  // its samples (the layout the inline sampler reads)
    std::atomic<std::uint64_t> m_evaluations{0};
};

}  // namespace vrkimplicit
