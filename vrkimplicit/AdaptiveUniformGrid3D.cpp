/*
 * Caches samples of a scalar field on a sparse regular grid, with point (i,j,k) at origin +
 * cellSize·(i,j,k), and interpolates them trilinearly or tri-quadratically, with gradient and
 * batch forms. Samples live in blocks created on demand and hold NaN until a stencil needs them.
 * FetchStencilSlow then evaluates every missing point of that stencil in one ValueBatch call. It
 * stores each value in the owning block and in the apron copies of neighbouring blocks. Outside a
 * parallel region, lookups go through a last-block record and eight recent-block slots; inside
 * one, they go straight to the block map. Invalidate turns samples back into NaN or frees the
 * blocks.
 */
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/FieldMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace vrkimplicit {

namespace {
using gridindex::FloorToInt;
using gridindex::kNoKey;
// NaN marks a sample not yet evaluated; arithmetic with it stays NaN, which is how the warm
// samplers notice an incomplete stencil.
const float kMissing = std::numeric_limits<float>::quiet_NaN();

// Block of a grid coordinate and its place in the block.
inline int BlockOf(int a) { return gridindex::BlockOf(a, AdaptiveUniformGrid3D::kBlockBits); }
inline int Mod(int a) { return gridindex::LocalIn(a, AdaptiveUniformGrid3D::kBlockBits); }
// True only for NaN, so this is the test for kMissing; comparing with kMissing would never be
// equal.
inline bool IsMissing(float v) { return v != v; }
// Samples in blocks are read and written as relaxed atomics (see the header): plain loads and
// stores on common hardware, but well defined while another thread fills a sample.
inline float Load(const float* p) { return std::atomic_ref<float>(*const_cast<float*>(p)).load(std::memory_order_relaxed); }
inline void Store(float* p, float v) { std::atomic_ref<float>(*p).store(v, std::memory_order_relaxed); }

using fieldmath::Lagrange3;
// Tri-quadratic interpolation of a 3^3 stencil with row stride SJ and plane stride SK,
// separable along x, then y, then z. A missing sample (NaN) makes the result NaN.
template <int SJ, int SK>
inline float Quadratic27(const float* p, const float (&w)[3][3])
{
    float v = 0.0f;
    for (int k = 0; k < 3; ++k) {
        float plane = 0.0f;
        for (int j = 0; j < 3; ++j) {
            const float* r = p + k * SK + j * SJ;
            // w[0] weights x within a row, w[1] the rows, w[2] the planes; each set covers the
            // three nodes c-1, c, c+1.
            plane += w[1][j] * (w[0][0] * Load(r) + w[0][1] * Load(r + 1) + w[0][2] * Load(r + 2));
        }
        v += w[2][k] * plane;
    }
    return v;
}
template <int SJ, int SK>
inline float Linear8(const float* p, float tx, float ty, float tz)
{
    // s0 is the anchor row, s1 one row up in y, s2 one plane up in z, s3 both; each pair along x
    // is at offsets 0 and 1.
    const float* s0 = p;
    const float* s1 = p + SJ;
    const float* s2 = p + SK;
    const float* s3 = p + SK + SJ;
    const float v00 = Load(s0), v01 = Load(s0 + 1), v10 = Load(s1), v11 = Load(s1 + 1);
    const float v20 = Load(s2), v21 = Load(s2 + 1), v30 = Load(s3), v31 = Load(s3 + 1);
    // Interpolates along x, then y, then z; with tx = 0.25 the first step is v00 + 0.25·(v01 -
    // v00).
    float a = v00 + (v01 - v00) * tx, b = v10 + (v11 - v10) * tx;
    float c = v20 + (v21 - v20) * tx, d = v30 + (v31 - v30) * tx;
    float e = a + (b - a) * ty, f = c + (d - c) * ty;
    return e + (f - e) * tz;
}

// Every block also keeps copies of its neighbours' samples one point below and two points
// above its own range (local coordinates -1 to 17), so that every interpolation stencil
// (at most 4 points wide, anchored on a point the block owns) reads from a single block.
// A copy is written whenever its owner's sample is; a block's copies are filled from its
// existing neighbours when it is created.
constexpr int kApronBelow = 1;
// One apron point below and two above the block's own points per axis, so 19 values for 16-point
// blocks.
constexpr int kStored = AdaptiveUniformGrid3D::kBlockSize + 3;
constexpr int kStoredSamples = kStored * kStored * kStored;
constexpr int kLocalMin = -kApronBelow, kLocalMax = AdaptiveUniformGrid3D::kBlockSize + 1;
static_assert(kStored == AdaptiveUniformGrid3D::kBlockSize + 3 && kApronBelow == 1,
              "SampleTriLinearInline in the header reads blocks with this layout");
// Index of local coordinates (each in kLocalMin..kLocalMax) in a block's storage.
inline int StoredIndex(int mi, int mj, int mk)
{
    // x varies fastest and the +1 shift puts local -1 at 0: StoredIndex(-1,-1,-1) is 0, and
    // StoredIndex(0,0,0) is (kStored + 1)·kStored + 1.
    return ((mk + kApronBelow) * kStored + (mj + kApronBelow)) * kStored + (mi + kApronBelow);
}
}  // namespace

// A block owns kBlockSize³ points and stores them with their aprons. key holds its packed block
// coordinate. evaluations counts the samples evaluated into it since it was made; Clear does not
// reset it.
struct AdaptiveUniformGrid3D::Block {
    float samples[kStoredSamples];
    std::uint64_t key = kNoKey;
    std::atomic<std::uint32_t> evaluations{0};
    // Only while no other thread can reach the block (unpublished, or between parallel regions).
    void Clear() { std::fill(samples, samples + kStoredSamples, kMissing); }
    int Coord(int axis) const { return gridindex::KeyCoord(key, axis); }
};

// Defined here, inline, so that the samplers' warm path makes no call for them.
inline AdaptiveUniformGrid3D::Block* AdaptiveUniformGrid3D::FindBlock(int bi, int bj, int bk) const
{
    // Successive queries mostly stay in one block.
    if (bi == m_lastCoord[0] && bj == m_lastCoord[1] && bk == m_lastCoord[2]) return m_lastBlock;
    const std::uint64_t key = gridindex::PackKey(bi, bj, bk);
    // Blocks next to each other on any axis differ in parity on that axis, so the up to eight
    // blocks one stencil can touch get eight different slots.
    const int slot = (bi & 1) | ((bj & 1) << 1) | ((bk & 1) << 2);
    Block* b = key == m_recentKey[slot] ? m_recentBlock[slot] : LookupBlock(bi, bj, bk);
    // Only found blocks are remembered; a miss is looked up again next time, so a block created
    // later is seen.
    if (b) {
        m_lastCoord[0] = bi;
        m_lastCoord[1] = bj;
        m_lastCoord[2] = bk;
        m_lastBlock = b;
        m_lastSamples = b->samples;
    }
    return b;
}

inline AdaptiveUniformGrid3D::Block* AdaptiveUniformGrid3D::Find(bool shared, int bi, int bj, int bk) const
{
    // Inside a parallel region the lookup leaves the recent-block slots and the last-block record
    // alone, since FindBlock and LookupBlock write them.
    return shared ? m_map.Find(gridindex::PackKey(bi, bj, bk)) : FindBlock(bi, bj, bk);
}

inline bool AdaptiveUniformGrid3D::ToGrid(float x, float y, float z, float g[3]) const
{
    // Grid coordinates are limited to kKeyOffset - 16 blocks on either side of the origin.
    constexpr float kLimit = static_cast<float>((gridindex::kKeyOffset - 16) * kBlockSize);
    g[0] = (x - m_origin.X()) * m_invCellSize;
    g[1] = (y - m_origin.Y()) * m_invCellSize;
    g[2] = (z - m_origin.Z()) * m_invCellSize;
    for (int a = 0; a < 3; ++a)
        if (!(std::fabs(g[a]) < kLimit)) return false;
    return true;
}

// A cell size that is zero, negative or NaN becomes 1.
AdaptiveUniformGrid3D::AdaptiveUniformGrid3D(float cellSize, const Wml::Vector3f& origin)
    : m_cellSize(cellSize > 0.0f ? cellSize : 1.0f), m_invCellSize(1.0f / m_cellSize), m_origin(origin)
{
}

AdaptiveUniformGrid3D::~AdaptiveUniformGrid3D() = default;

void AdaptiveUniformGrid3D::SetOrigin(const Wml::Vector3f& origin)
{
    if (origin == m_origin) return;
    m_origin = origin;
    // Every sample depends on the origin, so all blocks are cleared to NaN; their memory is kept.
    Invalidate(false);
}

void AdaptiveUniformGrid3D::SetCellSize(float cellSize)
{
    // Zero, negative or NaN sizes are ignored, and so is the current size, which keeps the
    // samples.
    if (!(cellSize > 0.0f) || cellSize == m_cellSize) return;
    m_cellSize = cellSize;
    m_invCellSize = 1.0f / cellSize;
    Invalidate(false);
}

bool AdaptiveUniformGrid3D::SetVoxelSize(const Wml::AxisAlignedBox3f& box, unsigned int resolution, bool bForce)
{
    if (box.IsEmpty() || resolution == 0) return false;
    // A box 10 units across at resolution 50 asks for 0.2-unit cells.
    float size = box.GetMaxDimension() / static_cast<float>(resolution);
    if (!(size > 0.0f) || !std::isfinite(size)) return false;
    m_box = box;
    m_resolution = resolution;
    // The box and resolution are recorded even when the cell size stays. Without bForce, a size
    // within 25% of the current one keeps the samples: 0.22 against 0.2 is off by 0.1.
    if (!bForce && std::fabs(size / m_cellSize - 1.0f) < 0.25f) return true;
    SetCellSize(size);
    return true;
}

void AdaptiveUniformGrid3D::Invalidate(bool bFreeMemory)
{
    if (bFreeMemory) m_map.Release();
    else
        for (std::size_t n = 0; n < m_map.Size(); ++n) m_map.At(n)->Clear();
    // After Release these would point at freed blocks, so they are reset in both cases.
    for (int i = 0; i < 8; ++i) {
        m_recentBlock[i] = nullptr;
        m_recentKey[i] = kNoKey;
    }
    // No reachable block coordinate is INT_MIN, so this alone makes the next FindBlock fail its
    // first test.
    m_lastCoord[0] = std::numeric_limits<int>::min();
    m_lastBlock = nullptr;
    m_lastSamples = nullptr;
}

void AdaptiveUniformGrid3D::Invalidate(const Wml::AxisAlignedBox3f& box)
{
    if (box.IsEmpty() || m_map.Size() == 0) return;
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // Only grid points inside the box count. Origin 0, cell 0.5 and x in [0.3, 1.2] give l =
        // ceil(0.6) = 1 and h = floor(2.4) = 2.
        float l = std::ceil((box.Min[a] - m_origin[a]) * m_invCellSize);
        float h = std::floor((box.Max[a] - m_origin[a]) * m_invCellSize);
        if (!(l <= h)) return;  // empty, or a NaN side: nothing to drop
        // Clamp to the representable range.
        lo[a] = static_cast<int>(std::max(l, -static_cast<float>(gridindex::kKeyOffset - 16)));
        hi[a] = static_cast<int>(std::min(h, static_cast<float>(gridindex::kKeyOffset - 16)));
    }
    // Blocks stay allocated here, so the lookup caches stay as they are.
    for (std::size_t n = 0; n < m_map.Size(); ++n) {
        Block* b = m_map.At(n);
        int s[3], e[3];
        bool overlap = true;
        for (int a = 0; a < 3; ++a) {
            // The copies of neighbouring samples go too.
            int base = b->Coord(a) * kBlockSize;
            // The block's stored range, apron included, runs from base - 1 to base + kBlockSize +
            // 1; s and e are the part inside the box, in local coordinates, so stale copies are
            // cleared as well.
            s[a] = std::max(base + kLocalMin, lo[a]) - base;
            e[a] = std::min(base + kLocalMax, hi[a]) - base;
            if (s[a] > e[a]) overlap = false;
        }
        if (!overlap) continue;
        for (int k = s[2]; k <= e[2]; ++k)
            for (int j = s[1]; j <= e[1]; ++j)
                for (int i = s[0]; i <= e[0]; ++i) Store(&b->samples[StoredIndex(i, j, k)], kMissing);
    }
}

AdaptiveUniformGrid3D::Block* AdaptiveUniformGrid3D::LookupBlock(int bi, int bj, int bk) const
{
    const std::uint64_t key = gridindex::PackKey(bi, bj, bk);
    // The const method still fills the recent-block slot of this parity.
    Block* b = m_map.Find(key);
    if (b) {
        const int slot = (bi & 1) | ((bj & 1) << 1) | ((bk & 1) << 2);
        m_recentKey[slot] = key;
        m_recentBlock[slot] = b;
    }
    return b;
}

AdaptiveUniformGrid3D::Block* AdaptiveUniformGrid3D::GetOrCreateBlock(bool shared, int bi, int bj, int bk)
{
    if (Block* b = Find(shared, bi, bj, bk)) return b;
    const std::uint64_t key = gridindex::PackKey(bi, bj, bk);
    // The initialiser sets the key, a zero evaluation count and NaN in every sample of a new
    // block.
    const auto [b, made] = m_map.FindOrInsert(key, [key](Block& nb) {
        nb.key = key;
        nb.evaluations.store(0, std::memory_order_relaxed);
        nb.Clear();
    });
    // Outside a parallel region the block also takes its parity slot, so the next lookups find it
    // without the map.
    if (!shared) {
        const int slot = (bi & 1) | ((bj & 1) << 1) | ((bk & 1) << 2);
        m_recentKey[slot] = key;
        m_recentBlock[slot] = b;
    }
    if (made) {
        // Pairs with the fence in FetchStencilSlow: a thread filling a neighbour's sample either
        // finds this block and writes the copy itself, or has written the sample before it is
        // read here.
        if (shared) std::atomic_thread_fence(std::memory_order_seq_cst);
        // Blocks that already existed have their copies written as samples are filled, so only a
        // new block copies from its neighbours.
        FillCopiesFromNeighbours(shared, b, bi, bj, bk);
    }
    return b;
}

void AdaptiveUniformGrid3D::FillCopiesFromNeighbours(bool shared, Block* b, int bi, int bj, int bk)
{
    // Local range of the new block that neighbour offset -1, 0 or +1 owns, per axis.
    const int first[3] = {kLocalMin, 0, kBlockSize}, last[3] = {-1, kBlockSize - 1, kLocalMax};
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                if (!di && !dj && !dk) continue;
                const Block* n = Find(shared, bi + di, bj + dj, bk + dk);
                if (!n) continue;
                // Shifts convert to the neighbour's local coordinates. With 16-point blocks, local
                // 16 of the new block is local 0 of the block at di = +1, and local -1 is local 15
                // of the block at di = -1, so only samples the neighbour owns are read.
                const int si = di * kBlockSize, sj = dj * kBlockSize, sk = dk * kBlockSize;
                // Only present samples: a copy another thread has just written stays.
                for (int k = first[dk + 1]; k <= last[dk + 1]; ++k)
                    for (int j = first[dj + 1]; j <= last[dj + 1]; ++j)
                        for (int i = first[di + 1]; i <= last[di + 1]; ++i) {
                            const float v = Load(&n->samples[StoredIndex(i - si, j - sj, k - sk)]);
                            if (!IsMissing(v)) Store(&b->samples[StoredIndex(i, j, k)], v);
                        }
            }
}

void AdaptiveUniformGrid3D::WriteCopies(bool shared, int i, int j, int k, float value)
{
    // Per axis, the blocks other than the owner that keep a copy of this point.
    const int p[3] = {i, j, k};
    int other[3], otherLocal[3];
    bool has[3];
    for (int a = 0; a < 3; ++a) {
        // With 16-point blocks, local 0 and 1 are copied to the block below as its 16 and 17, and
        // local 15 to the block above as its -1. Local 2 to 14 have no copy on that axis.
        const int m = Mod(p[a]);
        has[a] = true;
        if (m < kLocalMax - kBlockSize + 1) { other[a] = BlockOf(p[a]) - 1; otherLocal[a] = m + kBlockSize; }
        else if (m >= kBlockSize - kApronBelow) { other[a] = BlockOf(p[a]) + 1; otherLocal[a] = m - kBlockSize; }
        else has[a] = false;
    }
    if (!has[0] && !has[1] && !has[2]) return;
    // Each bit of c picks, for one axis, the other block instead of the owner; a combination is
    // skipped if one of its axes has none. A point at local 0 on all three axes is copied into
    // seven blocks.
    for (int c = 1; c < 8; ++c) {
        int bc[3], lc[3];
        bool ok = true;
        for (int a = 0; a < 3 && ok; ++a) {
            if (c & (1 << a)) {
                if (!has[a]) ok = false;
                bc[a] = other[a];
                lc[a] = otherLocal[a];
            } else {
                bc[a] = BlockOf(p[a]);
                lc[a] = Mod(p[a]);
            }
        }
        if (!ok) continue;
        // Only existing blocks get a copy; a block made later reads the sample from its owner in
        // FillCopiesFromNeighbours.
        if (Block* b = Find(shared, bc[0], bc[1], bc[2])) Store(&b->samples[StoredIndex(lc[0], lc[1], lc[2])], value);
    }
}

std::size_t AdaptiveUniformGrid3D::GetAllocatedBlockCount() const { return m_map.Size(); }

void AdaptiveUniformGrid3D::FetchStencilSlow(bool shared, int i0, int j0, int k0, int n, ScalarField* field, float* out)
{
    // A stencil is at most 4 points wide, so at most 64 samples can be missing.
    float* missingSlot[64];
    int missingOut[64];
    // Raw storage: zero-initialising 64 vectors per call would cost more than a warm lookup.
    alignas(Wml::Vector3f) unsigned char pointStorage[64 * sizeof(Wml::Vector3f)];
    Wml::Vector3f* missingPoint = reinterpret_cast<Wml::Vector3f*>(pointStorage);
    Block* missingBlock[64];
    int missing = 0;
    const int i1 = i0 + n - 1, j1 = j0 + n - 1, k1 = k0 + n - 1;
    // Visit the (at most eight) blocks the stencil touches, one lookup each.
    for (int bk = BlockOf(k0); bk <= BlockOf(k1); ++bk) {
        // ks to ke is the part of the stencil's z range owned by block bk; the loops read only
        // owned samples, never apron copies.
        const int ks = std::max(k0, bk * kBlockSize), ke = std::min(k1, bk * kBlockSize + kBlockSize - 1);
        for (int bj = BlockOf(j0); bj <= BlockOf(j1); ++bj) {
            const int js = std::max(j0, bj * kBlockSize), je = std::min(j1, bj * kBlockSize + kBlockSize - 1);
            for (int bi = BlockOf(i0); bi <= BlockOf(i1); ++bi) {
                const int is = std::max(i0, bi * kBlockSize), ie = std::min(i1, bi * kBlockSize + kBlockSize - 1);
                // Missing blocks are created, so every sample filled below has an owner to hold
                // it.
                Block* b = GetOrCreateBlock(shared, bi, bj, bk);
                for (int k = ks; k <= ke; ++k)
                    for (int j = js; j <= je; ++j) {
                        float* row = &b->samples[StoredIndex(0, Mod(j), Mod(k))];
                        // out is indexed x-fastest from the stencil's corner; subtracting i0 lets
                        // the inner loop index it with the absolute i.
                        int o = ((k - k0) * n + (j - j0)) * n - i0;
                        for (int i = is; i <= ie; ++i) {
                            float* s = row + Mod(i);
                            const float v = Load(s);
                            if (!IsMissing(v)) {
                                out[o + i] = v;
                                continue;
                            }
                            missingSlot[missing] = s;
                            missingOut[missing] = o + i;
                            missingBlock[missing] = b;
                            // World position of grid point (i, j, k), constructed in place in the
                            // raw storage.
                            new (&missingPoint[missing]) Wml::Vector3f(m_origin.X() + m_cellSize * static_cast<float>(i),
                                                                       m_origin.Y() + m_cellSize * static_cast<float>(j),
                                                                       m_origin.Z() + m_cellSize * static_cast<float>(k));
                            ++missing;
                        }
                    }
            }
        }
    }
    if (missing == 0) return;
    float values[64];
    // Blocks never move or go while the grid is sampled, so the slots stay valid; another thread
    // may fill some of them meanwhile, with the same values.
    if (field) field->ValueBatch(missingPoint, values, static_cast<std::size_t>(missing));
    else std::fill(values, values + missing, 0.0f);
    for (int m = 0; m < missing; ++m) {
        Store(missingSlot[m], values[m]);
        out[missingOut[m]] = values[m];
        // Each filled sample counts once against the block that owns it.
        missingBlock[m]->evaluations.fetch_add(1, std::memory_order_relaxed);
    }
    // Pairs with the fence in GetOrCreateBlock (see there).
    if (shared) std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int m = 0; m < missing; ++m) {
        const int o = missingOut[m];
        // The grid coordinates are recovered from the output index: with n = 3, o = 14 is offset
        // (2, 1, 1), since 14 = (1·3 + 1)·3 + 2.
        WriteCopies(shared, i0 + o % n, j0 + (o / n) % n, k0 + o / (n * n), values[m]);
    }
    m_evaluations.fetch_add(static_cast<std::uint64_t>(missing), std::memory_order_relaxed);
}

float AdaptiveUniformGrid3D::GetSample(int i, int j, int k, ScalarField* field)
{
    const bool shared = InParallelRegion();
    constexpr int kLimit = (gridindex::kKeyOffset - 16) * kBlockSize;
    // Points beyond the block key range read as 0 without calling the field.
    if (std::abs(i) >= kLimit || std::abs(j) >= kLimit || std::abs(k) >= kLimit) return 0.0f;
    if (const Block* b = Find(shared, BlockOf(i), BlockOf(j), BlockOf(k))) {
        float v = b->samples[StoredIndex(Mod(i), Mod(j), Mod(k))];
        if (!IsMissing(v)) return v;
    }
    float v;
    // A single point is a stencil one point wide.
    FetchStencilSlow(shared, i, j, k, 1, field, &v);
    return v;
}

// The warm samplers interpolate straight from the block that owns the stencil's anchor point
// and let a missing sample show as a NaN result; only then is the stencil completed by
// evaluation and interpolated again.

float AdaptiveUniformGrid3D::SampleTriLinear(float x, float y, float z, ScalarField* field)
{
    const bool shared = InParallelRegion();
    float g[3];
    // Outside the grid's range the field itself is evaluated, or 0 is returned when there is no
    // field.
    if (!ToGrid(x, y, z, g)) return field ? field->Value(x, y, z) : 0.0f;
    const int i0 = FloorToInt(g[0]), j0 = FloorToInt(g[1]), k0 = FloorToInt(g[2]);
    const float tx = g[0] - static_cast<float>(i0), ty = g[1] - static_cast<float>(j0),
                tz = g[2] - static_cast<float>(k0);
    if (const Block* b = Find(shared, BlockOf(i0), BlockOf(j0), BlockOf(k0))) {
        // The anchor is owned by this block, so anchor + 1 falls at most on the first apron point
        // above; the whole cell reads from this block.
        float v = Linear8<kStored, kStored * kStored>(&b->samples[StoredIndex(Mod(i0), Mod(j0), Mod(k0))], tx, ty, tz);
        if (!IsMissing(v)) return v;
    }
    float s[8];
    FetchStencilSlow(shared, i0, j0, k0, 2, field, s);
    // The compact stencil has row stride 2 and plane stride 4.
    return Linear8<2, 4>(s, tx, ty, tz);
}

namespace {
// Node (rounded grid coordinate) and Lagrange weights along each axis.
inline void QuadraticNodes(const float g[3], int c[3], float w[3][3], float d[3][3])
{
    for (int a = 0; a < 3; ++a) {
        // The centre node is the nearest grid point, so the offset given to Lagrange3 lies in
        // [-0.5, 0.5): g = 3.7 gives c = 4 and offset -0.3.
        c[a] = FloorToInt(g[a] + 0.5f);
        Lagrange3(g[a] - static_cast<float>(c[a]), w[a], d[a]);
    }
}
}  // namespace

float AdaptiveUniformGrid3D::SampleTriQuadratic(float x, float y, float z, ScalarField* field)
{
    const bool shared = InParallelRegion();
    float g[3];
    if (!ToGrid(x, y, z, g)) return field ? field->Value(x, y, z) : 0.0f;
    int c[3];
    float w[3][3], d[3][3];
    QuadraticNodes(g, c, w, d);
    // The stencil c-1 to c+1 starts at local Mod(c) - 1, which may be the apron point -1.
    if (const Block* b = Find(shared, BlockOf(c[0]), BlockOf(c[1]), BlockOf(c[2]))) {
        float v = Quadratic27<kStored, kStored * kStored>(
            &b->samples[StoredIndex(Mod(c[0]) - 1, Mod(c[1]) - 1, Mod(c[2]) - 1)], w);
        if (!IsMissing(v)) return v;
    }
    float s[27];
    FetchStencilSlow(shared, c[0] - 1, c[1] - 1, c[2] - 1, 3, field, s);
    return Quadratic27<3, 9>(s, w);
}

// The batch samplers work in short runs of points: first every stencil of the run is located
// (the block of the previous point is tried first: consecutive points mostly share one) and
// its rows are prefetched, then the run is interpolated, so the memory latencies of a run
// overlap instead of adding up.
namespace {
constexpr std::size_t kRun = 16;
inline void PrefetchRow(const float* row, int width)
{
    // GCC/Clang builtin asking for the cache lines of the row's first and last float.
    __builtin_prefetch(row);
    __builtin_prefetch(row + width - 1);
}
}  // namespace

// N is the stencil width. locate turns grid coordinates into the stencil's lower corner and
// weights, warm interpolates from block storage and cold from a compact N³ copy. Each point is
// taken relative to shift before it is mapped to the grid.
template <int N, class Locate, class Warm, class Cold>
void AdaptiveUniformGrid3D::SampleBatch(bool shared, const Wml::Vector3f* points, float* values, std::size_t count,
                                        ScalarField* field, const Wml::Vector3f& shift, Locate locate, Warm warm,
                                        Cold cold)
{
    // INT_MIN forces a lookup for the first point.
    int last[3] = {std::numeric_limits<int>::min(), 0, 0};
    const Block* block = nullptr;
    for (std::size_t first = 0; first < count; first += kRun) {
        const std::size_t run = std::min(kRun, count - first);
        const float* stencil[kRun];
        int anchor[kRun][3];
        float weights[kRun][3][3];
        bool direct[kRun];
        for (std::size_t r = 0; r < run; ++r) {
            const Wml::Vector3f p = points[first + r] - shift;
            float g[3];
            direct[r] = !ToGrid(p.X(), p.Y(), p.Z(), g);
            stencil[r] = nullptr;
            if (direct[r]) continue;
            locate(g, anchor[r], weights[r]);
            const int bi = BlockOf(anchor[r][0]), bj = BlockOf(anchor[r][1]), bk = BlockOf(anchor[r][2]);
            // The block is looked up only when the anchor moves into another block; a null result
            // is reused the same way.
            if (bi != last[0] || bj != last[1] || bk != last[2]) {
                block = Find(shared, bi, bj, bk);
                last[0] = bi;
                last[1] = bj;
                last[2] = bk;
            }
            // No block yet: stencil stays null and the point takes the cold path in the second
            // pass.
            if (!block) continue;
            const float* s = &block->samples[StoredIndex(Mod(anchor[r][0]), Mod(anchor[r][1]), Mod(anchor[r][2]))];
            stencil[r] = s;
            // N·N rows of N floats each, at the block's row and plane strides.
            for (int k = 0; k < N; ++k)
                for (int j = 0; j < N; ++j) PrefetchRow(s + k * kStored * kStored + j * kStored, N);
        }
        for (std::size_t r = 0; r < run; ++r) {
            float& out = values[first + r];
            if (direct[r]) {
                const Wml::Vector3f p = points[first + r] - shift;
                out = field ? field->Value(p.X(), p.Y(), p.Z()) : 0.0f;
                continue;
            }
            if (stencil[r]) {
                const float v = warm(stencil[r], weights[r]);
                if (!IsMissing(v)) {
                    out = v;
                    continue;
                }
            }
            float s[N * N * N];
            FetchStencilSlow(shared, anchor[r][0], anchor[r][1], anchor[r][2], N, field, s);
            out = cold(s, weights[r]);
            // The fetch may have made blocks that the run's later points found missing; they
            // take this path too and read them there.
            last[0] = std::numeric_limits<int>::min();
        }
    }
}

void AdaptiveUniformGrid3D::SampleTriLinearBatch(const Wml::Vector3f* points, float* values, std::size_t count,
                                                 ScalarField* field, const Wml::Vector3f& shift)
{
    const bool shared = InParallelRegion();
    // The default and hottest stencil gets loops of its own.
    constexpr int kPlane = kStored * kStored;
    int last[3] = {std::numeric_limits<int>::min(), 0, 0};
    const Block* block = nullptr;
    for (std::size_t first = 0; first < count; first += kRun) {
        const std::size_t run = std::min(kRun, count - first);
        const float* stencil[kRun];
        int anchor[kRun][3];
        // t holds each axis's offset of the point from its anchor, as in SampleTriLinear.
        float t[kRun][3];
        bool direct[kRun];
        for (std::size_t r = 0; r < run; ++r) {
            const Wml::Vector3f p = points[first + r] - shift;
            float g[3];
            direct[r] = !ToGrid(p.X(), p.Y(), p.Z(), g);
            stencil[r] = nullptr;
            if (direct[r]) continue;
            const int i0 = FloorToInt(g[0]), j0 = FloorToInt(g[1]), k0 = FloorToInt(g[2]);
            anchor[r][0] = i0;
            anchor[r][1] = j0;
            anchor[r][2] = k0;
            t[r][0] = g[0] - static_cast<float>(i0);
            t[r][1] = g[1] - static_cast<float>(j0);
            t[r][2] = g[2] - static_cast<float>(k0);
            const int bi = BlockOf(i0), bj = BlockOf(j0), bk = BlockOf(k0);
            if (bi != last[0] || bj != last[1] || bk != last[2]) {
                block = Find(shared, bi, bj, bk);
                last[0] = bi;
                last[1] = bj;
                last[2] = bk;
            }
            if (!block) continue;
            const float* s = &block->samples[StoredIndex(Mod(i0), Mod(j0), Mod(k0))];
            stencil[r] = s;
            // The 2×2×2 cell spans four rows of two floats.
            PrefetchRow(s, 2);
            PrefetchRow(s + kStored, 2);
            PrefetchRow(s + kPlane, 2);
            PrefetchRow(s + kPlane + kStored, 2);
        }
        for (std::size_t r = 0; r < run; ++r) {
            float& out = values[first + r];
            if (direct[r]) {
                const Wml::Vector3f p = points[first + r] - shift;
                out = field ? field->Value(p.X(), p.Y(), p.Z()) : 0.0f;
                continue;
            }
            if (stencil[r]) {
                const float v = Linear8<kStored, kPlane>(stencil[r], t[r][0], t[r][1], t[r][2]);
                if (!IsMissing(v)) {
                    out = v;
                    continue;
                }
            }
            float s[8];
            FetchStencilSlow(shared, anchor[r][0], anchor[r][1], anchor[r][2], 2, field, s);
            out = Linear8<2, 4>(s, t[r][0], t[r][1], t[r][2]);
            // Reset as in SampleBatch, since the fetch may have created blocks.
            last[0] = std::numeric_limits<int>::min();
        }
    }
}

void AdaptiveUniformGrid3D::SampleTriQuadraticBatch(const Wml::Vector3f* points, float* values, std::size_t count,
                                                    ScalarField* field, const Wml::Vector3f& shift)
{
    const bool shared = InParallelRegion();
    SampleBatch<3>(
        shared, points, values, count, field, shift,
        [](const float g[3], int anchor[3], float (&w)[3][3]) {
            int c[3];
            float d[3][3];
            QuadraticNodes(g, c, w, d);
            // The stencil's lower corner is one point below the nearest node on each axis; the
            // derivative weights are not needed here.
            for (int a = 0; a < 3; ++a) anchor[a] = c[a] - 1;
        },
        [](const float* s, const float (&w)[3][3]) { return Quadratic27<kStored, kStored * kStored>(s, w); },
        [](const float* s, const float (&w)[3][3]) { return Quadratic27<3, 9>(s, w); });
}

void AdaptiveUniformGrid3D::SampleTriQuadraticGradient(float x, float y, float z, ScalarField* field, float& ogx,
                                                       float& ogy, float& ogz, float* value)
{
    const bool shared = InParallelRegion();
    float g[3];
    if (!ToGrid(x, y, z, g)) {
        if (field) field->Gradient(x, y, z, ogx, ogy, ogz, value);
        else { ogx = ogy = ogz = 0.0f; if (value) *value = 0.0f; }
        return;
    }
    int c[3];
    float w[3][3], d[3][3];
    QuadraticNodes(g, c, w, d);
    float s[27];
    float v = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    auto interpolate = [&](const float* p, int SJ, int SK) {
        // Separable like SampleTriQuadratic, so the value agrees with it exactly.
        v = sx = sy = sz = 0.0f;
        for (int k = 0; k < 3; ++k) {
            float pv = 0.0f, px = 0.0f, py = 0.0f;
            for (int j = 0; j < 3; ++j) {
                const float* r = p + k * SK + j * SJ;
                const float r0 = Load(r), r1 = Load(r + 1), r2 = Load(r + 2);
                const float rw = w[0][0] * r0 + w[0][1] * r1 + w[0][2] * r2;
                // d replaces w along the axis being differentiated: rd feeds the x derivative,
                // d[1] the y one and d[2] the z one.
                const float rd = d[0][0] * r0 + d[0][1] * r1 + d[0][2] * r2;
                pv += w[1][j] * rw;
                px += w[1][j] * rd;
                py += d[1][j] * rw;
            }
            v += w[2][k] * pv;
            sx += w[2][k] * px;
            sy += w[2][k] * py;
            sz += d[2][k] * pv;
        }
    };
    bool done = false;
    if (const Block* b = Find(shared, BlockOf(c[0]), BlockOf(c[1]), BlockOf(c[2]))) {
        interpolate(&b->samples[StoredIndex(Mod(c[0]) - 1, Mod(c[1]) - 1, Mod(c[2]) - 1)], kStored, kStored * kStored);
        // A NaN sample makes v NaN even under a zero weight, so v alone shows whether the stencil
        // was complete.
        done = !IsMissing(v);
    }
    if (!done) {
        FetchStencilSlow(shared, c[0] - 1, c[1] - 1, c[2] - 1, 3, field, s);
        interpolate(s, 3, 9);
    }
    // The sums are per grid step; multiplying by the inverse cell size gives world units, so a
    // cell of 0.5 doubles them.
    ogx = sx * m_invCellSize;
    ogy = sy * m_invCellSize;
    ogz = sz * m_invCellSize;
    if (value) *value = v;
}

void AdaptiveUniformGrid3D::SampleTriLinearGradient(float x, float y, float z, ScalarField* field, float& ogx,
                                                    float& ogy, float& ogz, float* value)
{
    const bool shared = InParallelRegion();
    float g[3];
    if (!ToGrid(x, y, z, g)) {
        if (field) field->Gradient(x, y, z, ogx, ogy, ogz, value);
        else { ogx = ogy = ogz = 0.0f; if (value) *value = 0.0f; }
        return;
    }
    const int fx = FloorToInt(g[0]), fy = FloorToInt(g[1]), fz = FloorToInt(g[2]);
    const float tx = g[0] - static_cast<float>(fx), ty = g[1] - static_cast<float>(fy),
                tz = g[2] - static_cast<float>(fz);
    float s[64];
    const float* base = s;
    // The stencil runs from one point below the cell's anchor to two above on each axis, so each
    // cell corner has neighbours on both sides for central differences.
    int SJ = 4, SK = 16;
    auto S = [&](int i, int j, int k) { return Load(&base[k * SK + j * SJ + i]); };
    const float wx[2] = {1.0f - tx, tx}, wy[2] = {1.0f - ty, ty}, wz[2] = {1.0f - tz, tz};
    float v = 0.0f, rx = 0.0f, ry = 0.0f, rz = 0.0f;
    auto interpolate = [&] {
        v = rx = ry = rz = 0.0f;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    float w = wx[i] * wy[j] * wz[k];
                    int a = i + 1, b = j + 1, c = k + 1;
                    v += w * S(a, b, c);
                    // Central differences at the cell's corners, blended with the point's
                    // trilinear weights.
                    rx += w * (S(a + 1, b, c) - S(a - 1, b, c));
                    ry += w * (S(a, b + 1, c) - S(a, b - 1, c));
                    rz += w * (S(a, b, c + 1) - S(a, b, c - 1));
                }
    };
    // The stencil's eight corners are not used; the 32 samples that are decide warmth.
    bool done = false;
    if (const Block* b = Find(shared, BlockOf(fx), BlockOf(fy), BlockOf(fz))) {
        // Mod(fx) - 1 may be -1 and Mod(fx) + 2 is at most kBlockSize + 1; both lie within the
        // block's apron.
        base = &b->samples[StoredIndex(Mod(fx) - 1, Mod(fy) - 1, Mod(fz) - 1)];
        SJ = kStored;
        SK = kStored * kStored;
        interpolate();
        // The sum is NaN if any of the 32 used samples is.
        done = !IsMissing(v + rx + ry + rz);
    }
    if (!done) {
        base = s;
        SJ = 4;
        SK = 16;
        FetchStencilSlow(shared, fx - 1, fy - 1, fz - 1, 4, field, s);
        interpolate();
    }
    // Each difference spans two grid steps, hence half the inverse cell size.
    const float h = 0.5f * m_invCellSize;
    ogx = rx * h;
    ogy = ry * h;
    ogz = rz * h;
    if (value) *value = v;
}

namespace {
// Index range of grid points inside a box, clamped to the coordinates a block can have
// (false when none, or when a side is NaN).
bool PointRange(const Wml::AxisAlignedBox3f& box, const Wml::Vector3f& origin, float inv, long lo[3], long hi[3])
{
    const float limit = static_cast<float>(gridindex::kKeyOffset);
    for (int a = 0; a < 3; ++a) {
        const float l = std::ceil((box.Min[a] - origin[a]) * inv), h = std::floor((box.Max[a] - origin[a]) * inv);
        // An empty box or a NaN side gives no points.
        if (!(l <= h)) return false;
        // Clamped before the conversion to long.
        lo[a] = static_cast<long>(std::clamp(l, -limit, limit));
        hi[a] = static_cast<long>(std::clamp(h, -limit, limit));
    }
    return true;
}
}  // namespace

void AdaptiveUniformGrid3D::CalculateCellAllocationStats(const Wml::AxisAlignedBox3f& box, unsigned int& totalBlocks,
                                                         unsigned int& allocatedBlocks, unsigned int& totalCells,
                                                         unsigned int& allocatedCells) const
{
    totalBlocks = allocatedBlocks = totalCells = allocatedCells = 0;
    long lo[3], hi[3];
    if (!PointRange(box, m_origin, m_invCellSize, lo, hi)) return;
    long blo[3], bhi[3];
    unsigned long long cells = 1, blocks = 1;
    for (int a = 0; a < 3; ++a) {
        blo[a] = gridindex::FloorDiv<long>(lo[a], kBlockSize);
        bhi[a] = gridindex::FloorDiv<long>(hi[a], kBlockSize);
        cells *= static_cast<unsigned long long>(hi[a] - lo[a] + 1);
        blocks *= static_cast<unsigned long long>(bhi[a] - blo[a] + 1);
    }
    // Both counts saturate at the largest unsigned int. With 16-point blocks, points 0 to 31 on
    // each axis give 32³ = 32768 cells in 2³ = 8 blocks.
    totalCells = static_cast<unsigned int>(std::min<unsigned long long>(cells, ~0u));
    totalBlocks = static_cast<unsigned int>(std::min<unsigned long long>(blocks, ~0u));
    for (std::size_t n = 0; n < m_map.Size(); ++n) {
        const Block* b = m_map.At(n);
        const long bc[3] = {b->Coord(0), b->Coord(1), b->Coord(2)};
        bool in = true;
        for (int a = 0; a < 3; ++a)
            if (bc[a] < blo[a] || bc[a] > bhi[a]) in = false;
        if (!in) continue;
        // A block in range counts as allocated. Its cells count only where the sample has been
        // evaluated and lies inside the box, apron copies excluded.
        ++allocatedBlocks;
        for (int k = 0; k < kBlockSize; ++k)
            for (int j = 0; j < kBlockSize; ++j)
                for (int i = 0; i < kBlockSize; ++i) {
                    long p[3] = {bc[0] * kBlockSize + i, bc[1] * kBlockSize + j, bc[2] * kBlockSize + k};
                    if (p[0] < lo[0] || p[0] > hi[0] || p[1] < lo[1] || p[1] > hi[1] || p[2] < lo[2] || p[2] > hi[2]) continue;
                    if (!IsMissing(b->samples[StoredIndex(i, j, k)])) ++allocatedCells;
                }
    }
}

void AdaptiveUniformGrid3D::CalculateCellEvaluationStats(const Wml::AxisAlignedBox3f& box, unsigned int& a,
                                                         unsigned int& b, unsigned int& c) const
{
    unsigned int totalBlocks, allocatedBlocks;
    // a and b receive the total and evaluated cell counts. c then sums the evaluation counters of
    // the blocks in the box's block range, which Clear does not reset.
    CalculateCellAllocationStats(box, totalBlocks, allocatedBlocks, a, b);
    c = 0;
    long lo[3], hi[3];
    if (!PointRange(box, m_origin, m_invCellSize, lo, hi)) return;
    for (std::size_t n = 0; n < m_map.Size(); ++n) {
        const Block* blk = m_map.At(n);
        const long bc[3] = {blk->Coord(0), blk->Coord(1), blk->Coord(2)};
        bool in = true;
        for (int ax = 0; ax < 3; ++ax)
            if (bc[ax] < gridindex::FloorDiv<long>(lo[ax], kBlockSize) || bc[ax] > gridindex::FloorDiv<long>(hi[ax], kBlockSize)) in = false;
        if (in) c += blk->evaluations;
    }
}

}  // namespace vrkimplicit
