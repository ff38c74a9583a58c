/*
 * Caches a scalar field on an adaptive uniform grid laid out in a local cache frame. World-space
 * queries are mapped into that frame, sampled from the grid by trilinear or triquadratic
 * interpolation, and gradients are rotated back to world. When the grid needs field values it
 * calls LocalToWorldSampler, which maps cache-frame points to world, evaluates the wrapped field,
 * and returns gradients, bounds and seed points in cache-frame terms. SetFrame keeps the frame,
 * its identity-axes flag and the sampler's frame in step; invalidation and resolution calls
 * forward to the grid.
 */
#include "debuglog/DebugLog.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/CompositionOperator.h"

namespace vrkbt {

namespace {

// Midpoint of Min and Max on each axis, e.g. Min (0,0,0) and Max (4,2,6) give (2,1,3); an empty
// box gives the origin.
Wml::Vector3f BoxCenter(const Wml::AxisAlignedBox3f& box)
{
    if (box.IsEmpty()) return Wml::Vector3f::ZERO;
    return Wml::Vector3f((box.Max[0] - box.Min[0]) * 0.5f + box.Min[0], (box.Max[1] - box.Min[1]) * 0.5f + box.Min[1],
                         (box.Max[2] - box.Min[2]) * 0.5f + box.Min[2]);
}

// Exact comparison: a rotation differing from identity only by rounding still counts as rotated
// and takes the full transform paths.
bool AxesAreIdentity(const Wml::Frame3f& frame)
{
    const Wml::Matrix3f& r = frame.GetRotation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (r(i, j) != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

// Bounding box of the eight corners of `box` mapped by `map`.
template <class Map>
Wml::AxisAlignedBox3f MapBox(const Wml::AxisAlignedBox3f& box, Map&& map)
{
    Wml::AxisAlignedBox3f out;
    // An empty box has Min above Max, so its corners would map to meaningless points; the empty
    // result is returned instead. For a rotated map the result can be larger than the rotated box
    // itself.
    if (box.IsEmpty()) return out;
    for (int i = 0; i < 8; ++i) out.Union(map(box.Corner(i)));
    return out;
}

}  // namespace

// ---- local-to-world sampler ----

float AdaptiveGridFieldCache::LocalToWorldSampler::Value(float x, float y, float z)
{
    // Grid points are in cache-frame coordinates and must be taken to world before the field sees
    // them; without a field the value is 0.
    const Wml::Vector3f p = ToWorld(Wml::Vector3f(x, y, z));
    return m_field ? m_field->Value(p.X(), p.Y(), p.Z()) : 0.0f;
}

void AdaptiveGridFieldCache::LocalToWorldSampler::Gradient(float x, float y, float z, float& gx, float& gy, float& gz,
                                                           float* value)
{
    if (!m_field) {
        gx = gy = gz = 0.0f;
        if (value) *value = 0.0f;
        return;
    }
    const Wml::Vector3f p = ToWorld(Wml::Vector3f(x, y, z));
    Wml::Vector3f g;
    // The field's gradient is a world-space vector; ToLocalVector turns it into the cache frame
    // without applying the origin.
    m_field->Gradient(p.X(), p.Y(), p.Z(), g.X(), g.Y(), g.Z(), value);
    g = m_frame.ToLocalVector(g);
    gx = g.X();
    gy = g.Y();
    gz = g.Z();
}

void AdaptiveGridFieldCache::LocalToWorldSampler::Color(float x, float y, float z, float& r, float& g, float& b)
{
    const Wml::Vector3f p = m_frame.ToWorld(Wml::Vector3f(x, y, z));
    if (m_field) m_field->Color(p.X(), p.Y(), p.Z(), r, g, b);
    else ScalarField::Color(x, y, z, r, g, b);
}

void AdaptiveGridFieldCache::LocalToWorldSampler::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    Wml::AxisAlignedBox3f world;
    if (m_field) m_field->FieldBounds(world);
    // World bounds become a cache-frame box enclosing the mapped corners; no field gives an empty
    // box.
    box = MapBox(world, [this](const Wml::Vector3f& p) { return m_frame.ToLocal(p); });
}

void AdaptiveGridFieldCache::LocalToWorldSampler::SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box)
{
    Wml::AxisAlignedBox3f world;
    if (m_field) m_field->SurfaceBounds(isoValue, world);
    box = MapBox(world, [this](const Wml::Vector3f& p) { return m_frame.ToLocal(p); });
}

void AdaptiveGridFieldCache::LocalToWorldSampler::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    if (!m_field) return;
    // Only the seeds appended by the field are converted; entries already in the vector are left
    // as they were.
    const std::size_t first = seeds.size();
    m_field->GetSeedPoints(seeds);
    for (std::size_t i = first; i < seeds.size(); ++i) seeds[i] = m_frame.ToLocal(seeds[i]);
}

void AdaptiveGridFieldCache::LocalToWorldSampler::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (!m_field) {
        for (std::size_t i = 0; i < count; ++i) values[i] = 0.0f;
        return;
    }
    // Scratch per thread and depth: the grid evaluates misses from several threads at once.
    vrkimplicit::CompositionOperator::ScratchLease lease;
    // Reserve must precede data() so the buffer holds count points.
    lease.scratch.Reserve(count);
    Wml::Vector3f* world = lease.scratch.warped.data();
    for (std::size_t i = 0; i < count; ++i) world[i] = ToWorld(points[i]);
    m_field->ValueBatch(world, values, count);
}

// ---- cache ----

AdaptiveGridFieldCache::AdaptiveGridFieldCache(vrkimplicit::ScalarField* field)
    : FieldCache(field), m_grid(nullptr), m_sampler(field, Wml::Frame3f())
{
    // The grid is centred on the field's bounds with voxel size 1, and the cache frame gets its
    // origin there with identity axes, so the sampler is told its axes are identity.
    Wml::AxisAlignedBox3f bounds;
    if (field) field->FieldBounds(bounds);
    const Wml::Vector3f center = BoxCenter(bounds);
    m_grid = new vrkimplicit::AdaptiveUniformGrid3D(1.0f, center);
    m_frame = Wml::Frame3f(center);
    m_sampler.SetFrame(m_frame, true);
    // Grid coordinates are cache-frame coordinates.
    m_grid->SetOrigin(Wml::Vector3f::ZERO);

    const FieldCacheManager& manager = FieldCacheManager::Get();
    // Interpolation modes come from the manager's defaults at construction.
    m_valueMode = manager.GetDefaultValueMode();
    m_gradientMode = manager.GetDefaultGradientMode();
}

AdaptiveGridFieldCache::~AdaptiveGridFieldCache()
{
    // The cache owns the grid it created in the constructor.
    delete m_grid;
}

void AdaptiveGridFieldCache::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    // Queries are mapped into the cache frame; the sampled gradient is rotated back only when the
    // axes are not identity, since a pure translation does not change vectors.
    const Wml::Vector3f q = ToLocal(Wml::Vector3f(x, y, z));
    Wml::Vector3f g;
    if (m_gradientMode == TriQuadratic)
        m_grid->SampleTriQuadraticGradient(q.X(), q.Y(), q.Z(), &m_sampler, g.X(), g.Y(), g.Z(), value);
    else
        m_grid->SampleTriLinearGradient(q.X(), q.Y(), q.Z(), &m_sampler, g.X(), g.Y(), g.Z(), value);
    if (!m_axesAreIdentity) g = m_frame.ToWorldVector(g);
    gx = g.X();
    gy = g.Y();
    gz = g.Z();
}

void AdaptiveGridFieldCache::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    // A translation-only frame needs no copy: the grid subtracts the origin itself.
    const Wml::Vector3f* local = points;
    // With identity axes the world points go to the grid unchanged along with the frame origin as
    // a shift; otherwise each point is fully mapped into the cache frame and the shift becomes
    // zero.
    Wml::Vector3f shift = m_frame.Origin();
    vrkimplicit::CompositionOperator::ScratchLease lease;
    if (!m_axesAreIdentity) {
        lease.scratch.Reserve(count);
        Wml::Vector3f* turned = lease.scratch.warped.data();
        for (std::size_t i = 0; i < count; ++i) turned[i] = m_frame.ToLocal(points[i]);
        local = turned;
        shift = Wml::Vector3f::ZERO;
    }
    // Value mode picks the batch interpolation; gradients use the separate gradient mode.
    if (m_valueMode == TriQuadratic) m_grid->SampleTriQuadraticBatch(local, values, count, &m_sampler, shift);
    else m_grid->SampleTriLinearBatch(local, values, count, &m_sampler, shift);
}

void AdaptiveGridFieldCache::SetOrigin(const Wml::Vector3f&)
{
    // The argument is ignored; only a log message is written.
    dravvel::DebugLog("Attempt to set orgin!\n");
}

void AdaptiveGridFieldCache::SetFrame(const Wml::Frame3f& frame)
{
    m_frame = frame;
    // The flag chooses between the translation-only and full-transform paths in ValueBatch and
    // Gradient, so it is recomputed with every new frame.
    m_axesAreIdentity = AxesAreIdentity(frame);
    m_sampler.SetFrame(frame, m_axesAreIdentity);
}

void AdaptiveGridFieldCache::Invalidate()
{
    m_grid->Invalidate(false);
}

Wml::AxisAlignedBox3f AdaptiveGridFieldCache::WorldToCacheBox(const Wml::AxisAlignedBox3f& world) const
{
    // World box mapped into the cache frame corner by corner.
    return MapBox(world, [this](const Wml::Vector3f& p) { return m_frame.ToLocal(p); });
}

void AdaptiveGridFieldCache::Invalidate(const Wml::AxisAlignedBox3f& box)
{
    // An empty box means nothing to invalidate and is not passed to the grid.
    if (box.IsEmpty()) return;
    m_grid->Invalidate(WorldToCacheBox(box));
}

void AdaptiveGridFieldCache::UpdateBounds(const Wml::AxisAlignedBox3f* box)
{
    Wml::AxisAlignedBox3f bounds;
    // An explicit box takes precedence over the field's own bounds; with neither, the bounds stay
    // empty and nothing changes.
    if (box) bounds = *box;
    else if (m_field) m_field->FieldBounds(bounds);
    if (bounds.IsEmpty()) return;
    m_grid->SetVoxelSize(bounds, FieldCacheManager::Get().GetDefaultCacheResolution(), false);
}

void AdaptiveGridFieldCache::SetResolution(unsigned n)
{
    // A zero resolution is ignored; otherwise the grid is invalidated before the bounds check, so
    // it is cleared even when the field has no bounds.
    if (n == 0) return;
    m_grid->Invalidate(true);
    Wml::AxisAlignedBox3f bounds;
    if (m_field) m_field->FieldBounds(bounds);
    if (bounds.IsEmpty()) return;
    m_grid->SetVoxelSize(bounds, n, true);
}

}  // namespace vrkbt
