// Field caches of composition nodes, the process-wide cache manager and the cache reports.
//
// A cache keeps lazily computed samples of one node's field in a frame of its own, so a
// rigid move of the subtree moves the frame instead of dropping the samples; change
// notifications drop only the regions they name.
#pragma once
#include <vector>

#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/ScalarField.h"
#include "wml/AxisAlignedBox3.h"
#include "wml/Frame3.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
class TriangleMesh;
}  // namespace vrkimplicit

namespace vrkbt {

class BlobTreeNode;
class CompositionNode;
class RootNode;

// Interpolation of cached samples; any value other than TriQuadratic interpolates tri-linearly.
enum SampleMode : int { TriLinear = 0, TriQuadratic = 1 };
enum CacheType : int { PassThrough = 0, AdaptiveGrid = 1 };

class FieldCache {
public:
    explicit FieldCache(vrkimplicit::ScalarField* field);
    virtual ~FieldCache();

    virtual float Value(float x, float y, float z) = 0;
    virtual void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) = 0;
    virtual CacheType GetCacheType() = 0;
    virtual void SetOrigin(const Wml::Vector3f& origin) = 0;
    virtual Wml::Vector3f GetOrigin() = 0;
    virtual void SetFrame(const Wml::Frame3f& frame) = 0;
    virtual void GetFrame(Wml::Frame3f& frame) = 0;
    // Drops every sample.
    virtual void Invalidate() = 0;
    // Drops the samples inside a world-space box.
    virtual void Invalidate(const Wml::AxisAlignedBox3f& box) = 0;
    // Sizes the cache for a world box; null takes the sampled field's bounds.
    virtual void UpdateBounds(const Wml::AxisAlignedBox3f* box) = 0;
    virtual void SetResolution(unsigned n) = 0;
    virtual vrkimplicit::AdaptiveUniformGrid3D* GetGrid() = 0;
    // Value at every point of a batch (world space), with the results of Value.
    virtual void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count);

    void SetValueSampleMode(SampleMode mode) { m_valueMode = mode; }
    void SetGradientSampleMode(SampleMode mode) { m_gradientMode = mode; }
    SampleMode GetValueSampleMode() const { return m_valueMode; }
    SampleMode GetGradientSampleMode() const { return m_gradientMode; }
    vrkimplicit::ScalarField* GetSampledField() const { return m_field; }
    // The composition node whose field the cache samples (null for a cache made elsewhere): the
    // cache manager tells that node's tree when a global change alters what the cache answers.
    void SetOwner(CompositionNode* owner) { m_owner = owner; }
    CompositionNode* GetOwner() const { return m_owner; }

    FieldCache(const FieldCache&) = delete;
    FieldCache& operator=(const FieldCache&) = delete;

protected:
    SampleMode m_valueMode = TriLinear;
    SampleMode m_gradientMode = TriLinear;
    vrkimplicit::ScalarField* m_field;  // not owned
    CompositionNode* m_owner = nullptr;  // not owned
};

// Answers every query from the sampled field itself; keeps nothing.
class PassThroughFieldCache : public FieldCache {
public:
    explicit PassThroughFieldCache(vrkimplicit::ScalarField* field);

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    CacheType GetCacheType() override { return PassThrough; }
    void SetOrigin(const Wml::Vector3f&) override {}
    Wml::Vector3f GetOrigin() override { return Wml::Vector3f::ZERO; }
    void SetFrame(const Wml::Frame3f&) override {}
    void GetFrame(Wml::Frame3f& frame) override { frame = Wml::Frame3f(); }
    void Invalidate() override {}
    void Invalidate(const Wml::AxisAlignedBox3f&) override {}
    void UpdateBounds(const Wml::AxisAlignedBox3f*) override {}
    void SetResolution(unsigned) override {}
    vrkimplicit::AdaptiveUniformGrid3D* GetGrid() override { return nullptr; }
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// Samples the field on demand into an adaptive grid whose coordinates are those of the cache
// frame: a world point p is looked up at R·(p − o). Value, Gradient and ValueBatch may be called
// from several threads at once inside the thread pool's parallel loops (see the grid); every
// other call only while nothing evaluates.
class AdaptiveGridFieldCache final : public FieldCache {
public:
    explicit AdaptiveGridFieldCache(vrkimplicit::ScalarField* field);
    ~AdaptiveGridFieldCache() override;

    // Inline: composition nodes call it directly for every cached point.
    float Value(float x, float y, float z) override
    {
        const Wml::Vector3f q = ToLocal(Wml::Vector3f(x, y, z));
        if (m_valueMode == TriQuadratic) return m_grid->SampleTriQuadratic(q.X(), q.Y(), q.Z(), &m_sampler);
        return m_grid->SampleTriLinearInline(q.X(), q.Y(), q.Z(), &m_sampler);
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    CacheType GetCacheType() override { return AdaptiveGrid; }
    // The origin moves only with the whole frame; this reports and changes nothing.
    void SetOrigin(const Wml::Vector3f& origin) override;
    Wml::Vector3f GetOrigin() override { return m_frame.Origin(); }
    void SetFrame(const Wml::Frame3f& frame) override;
    void GetFrame(Wml::Frame3f& frame) override { frame = m_frame; }
    void Invalidate() override;
    // The world box is taken into the cache frame corner by corner, so a rotated cache drops
    // everything the box touches.
    void Invalidate(const Wml::AxisAlignedBox3f& box) override;
    void UpdateBounds(const Wml::AxisAlignedBox3f* box) override;
    void SetResolution(unsigned n) override;
    vrkimplicit::AdaptiveUniformGrid3D* GetGrid() override { return m_grid; }
    // One grid call for the whole batch.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    // True while the cache frame only translates (its axes are the world's).
    bool FrameIsUpright() const { return m_axesAreIdentity; }
    // The bounding box, in cache-frame coordinates, of a world box.
    Wml::AxisAlignedBox3f WorldToCacheBox(const Wml::AxisAlignedBox3f& world) const;

private:
    // The field as seen from cache-frame coordinates: Value(q) is the sampled field at A·q + o.
    class LocalToWorldSampler : public vrkimplicit::ScalarField {
    public:
        LocalToWorldSampler(vrkimplicit::ScalarField* field, const Wml::Frame3f& frame) : m_field(field), m_frame(frame) {}
        void SetFrame(const Wml::Frame3f& frame, bool axesAreIdentity)
        {
            m_frame = frame;
            m_axesAreIdentity = axesAreIdentity;
        }

        float Value(float x, float y, float z) override;
        void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
        void Color(float x, float y, float z, float& r, float& g, float& b) override;
        void FieldBounds(Wml::AxisAlignedBox3f& box) override;
        void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box) override;
        void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;
        void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    private:
        Wml::Vector3f ToWorld(const Wml::Vector3f& q) const
        {
            return m_axesAreIdentity ? q + m_frame.Origin() : m_frame.ToWorld(q);
        }

        vrkimplicit::ScalarField* m_field;
        Wml::Frame3f m_frame;
        bool m_axesAreIdentity = true;
    };

    // Frames that only translate (every cache until its subtree is rotated) skip the rotation.
    Wml::Vector3f ToLocal(const Wml::Vector3f& p) const
    {
        return m_axesAreIdentity ? p - m_frame.Origin() : m_frame.ToLocal(p);
    }

    vrkimplicit::AdaptiveUniformGrid3D* m_grid;
    LocalToWorldSampler m_sampler;
    Wml::Frame3f m_frame;
    bool m_axesAreIdentity = true;
};

// The single owner of every field cache, the cache defaults and the global caching switch.
// Used only under the scene lock, so it locks nothing itself.
//
// The switch and the changes applied to every cache alter what cached nodes answer, so each
// drops every sample and then reports a change of the whole tree to the root of every tree
// where a cache that is read (its node caches and has a parent) answers otherwise now: the
// root's listeners re-mesh. A change that leaves every answer as it was (the same mode or
// switch state, a resolution that keeps every lattice) drops and reports nothing.
class FieldCacheManager {
public:
    static FieldCacheManager& Get() { return s_instance ? *s_instance : Create(); }

    bool IsCachingEnabled() const { return m_cachingEnabled; }
    void EnableCaching(bool enable);

    SampleMode GetDefaultValueMode() const { return m_defaultValueMode; }
    SampleMode GetDefaultGradientMode() const { return m_defaultGradientMode; }
    unsigned GetDefaultCacheResolution() const { return m_defaultResolution; }
    // applyToAll: every cache takes the mode (or resolution) too. A resolution of 0 is ignored.
    void SetDefaultValueMode(SampleMode mode, bool applyToAll);
    void SetDefaultGradientMode(SampleMode mode, bool applyToAll);
    void SetDefaultCacheResolution(unsigned n, bool applyToAll);

    // While one lives, the changes above report nothing to the roots: for callers that put
    // every setting back before it ends (diagnostic reports). Scopes nest.
    class SilentChanges {
    public:
        SilentChanges() { ++Get().m_silent; }
        ~SilentChanges() { --Get().m_silent; }
        SilentChanges(const SilentChanges&) = delete;
        SilentChanges& operator=(const SilentChanges&) = delete;
    };

    // Null for an unknown type.
    FieldCache* CreateCache(vrkimplicit::ScalarField* field, CacheType type);
    // Destroys a cache made here; any other pointer is left alone.
    void FreeCache(FieldCache* cache);
    const std::vector<FieldCache*>& GetCaches() const { return m_caches; }

    // Leaves caching on only where a cached subtree saves re-evaluating uncached ones below it.
    void OptimizeCacheTree(RootNode* root);

    FieldCacheManager(const FieldCacheManager&) = delete;
    FieldCacheManager& operator=(const FieldCacheManager&) = delete;

protected:
    FieldCacheManager() = default;
    void OptimizeCacheTree_Sketching(RootNode* root);
    // depth is that of the node's children: the root's children are at depth 0.
    void RecursiveDisableCaching(CompositionNode* node, int maxDepth, int depth);

private:
    static FieldCacheManager& Create();
    // Drops every sample, then reports to the roots of the trees where one of `changed` is read
    // when caching is on (see the class comment), each root once.
    void DropAllAndReport(const std::vector<FieldCache*>& changed);

    // Read on every cached evaluation, so Get is inline.
    static FieldCacheManager* s_instance;

    SampleMode m_defaultValueMode = TriLinear;
    SampleMode m_defaultGradientMode = TriQuadratic;
    unsigned m_defaultResolution = 128;
    bool m_cachingEnabled = true;
    int m_silent = 0;
    std::vector<FieldCache*> m_caches;  // creation order
};

// Diagnostic reports on cache accuracy and use. Each writes (replaces) the text file at `path`;
// a file that cannot be opened gets "Cannot open file <path>" on stderr and stdout and nothing written.
class BlobTreeStatistics {
public:
    // Per mesh vertex: exact, tri-linear and tri-quadratic cached values and their errors.
    static void ComputeFieldValueErrorAtMeshVertices(vrkimplicit::TriangleMesh* mesh, BlobTreeNode* node, const char* path);
    // Allocated blocks and cells of every cache in the tree below `root`.
    static void ComputeCellAllocationStats(BlobTreeNode* root, const char* path);
    // Evaluation counts of every cache in the tree below `root`.
    static void ComputeCellEvaluationStats(BlobTreeNode* root, const char* path);
};

}  // namespace vrkbt
