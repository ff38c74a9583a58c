#include <algorithm>

#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"

namespace vrkbt {

FieldCacheManager* FieldCacheManager::s_instance = nullptr;

FieldCacheManager& FieldCacheManager::Create()
{
    // Never destroyed: nodes that outlive static destruction may still free their caches.
    static FieldCacheManager* instance = new FieldCacheManager();
    s_instance = instance;
    return *instance;
}

namespace {

// True when the cache's node reads it while caching is on: grid caches of nodes that cache and
// have a parent (a pass-through cache answers the field itself).
bool ReadWhenCaching(FieldCache* cache)
{
    const CompositionNode* owner = cache->GetOwner();
    return owner && owner->IsCachingEnabled() && owner->GetParent() && cache->GetCacheType() == AdaptiveGrid;
}

}  // namespace

void FieldCacheManager::EnableCaching(bool enable)
{
    if (enable == m_cachingEnabled) return;
    m_cachingEnabled = enable;
    // Every cache that is read with caching on now answers otherwise (or again).
    std::vector<FieldCache*> read;
    for (FieldCache* cache : m_caches)
        if (ReadWhenCaching(cache)) read.push_back(cache);
    DropAllAndReport(read);
}

void FieldCacheManager::SetDefaultValueMode(SampleMode mode, bool applyToAll)
{
    m_defaultValueMode = mode;
    if (!applyToAll) return;
    std::vector<FieldCache*> changed;
    for (FieldCache* cache : m_caches)
        if (cache->GetValueSampleMode() != mode) {
            cache->SetValueSampleMode(mode);
            changed.push_back(cache);
        }
    // Samples above a changed cache hold values interpolated the old way: they go too.
    if (!changed.empty()) DropAllAndReport(m_cachingEnabled ? changed : std::vector<FieldCache*>());
}

void FieldCacheManager::SetDefaultGradientMode(SampleMode mode, bool applyToAll)
{
    m_defaultGradientMode = mode;
    if (!applyToAll) return;
    std::vector<FieldCache*> changed;
    for (FieldCache* cache : m_caches)
        if (cache->GetGradientSampleMode() != mode) {
            cache->SetGradientSampleMode(mode);
            changed.push_back(cache);
        }
    // Operators may read their children's gradients to give a value: samples above go too.
    if (!changed.empty()) DropAllAndReport(m_cachingEnabled ? changed : std::vector<FieldCache*>());
}

void FieldCacheManager::SetDefaultCacheResolution(unsigned n, bool applyToAll)
{
    if (n == 0) return;
    m_defaultResolution = n;
    if (!applyToAll) return;
    // A cache that keeps its lattice answers as before; one that takes a new lattice does not.
    std::vector<FieldCache*> changed;
    for (FieldCache* cache : m_caches) {
        const vrkimplicit::AdaptiveUniformGrid3D* grid = cache->GetGrid();
        const float before = grid ? grid->GetCellSize() : 0.0f;
        cache->SetResolution(n);
        if (grid && grid->GetCellSize() != before) changed.push_back(cache);
    }
    if (!changed.empty()) DropAllAndReport(m_cachingEnabled ? changed : std::vector<FieldCache*>());
}

void FieldCacheManager::DropAllAndReport(const std::vector<FieldCache*>& changed)
{
    for (FieldCache* cache : m_caches) cache->Invalidate();
    if (m_silent > 0) return;
    std::vector<RootNode*> roots;
    for (FieldCache* cache : changed) {
        if (!ReadWhenCaching(cache)) continue;
        BlobTreeNode* top = cache->GetOwner();
        while (top->GetParent()) top = top->GetParent();
        if (top->GetType() != BlobTreeNode::Root) continue;
        auto* root = static_cast<RootNode*>(top);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    for (RootNode* root : roots) {
        Wml::AxisAlignedBox3f bounds;
        root->FieldBounds(bounds);
        root->OnChildModified(root, bounds);
    }
}

FieldCache* FieldCacheManager::CreateCache(vrkimplicit::ScalarField* field, CacheType type)
{
    FieldCache* cache = nullptr;
    switch (type) {
    case PassThrough: cache = new PassThroughFieldCache(field); break;
    case AdaptiveGrid: cache = new AdaptiveGridFieldCache(field); break;
    default: return nullptr;
    }
    m_caches.push_back(cache);
    return cache;
}

void FieldCacheManager::FreeCache(FieldCache* cache)
{
    auto it = std::find(m_caches.begin(), m_caches.end(), cache);
    if (it == m_caches.end()) return;
    m_caches.erase(it);
    delete cache;
}

void FieldCacheManager::OptimizeCacheTree(RootNode* root)
{
    if (!root) return;
    root->EnableCaching(false);
    RecursiveDisableCaching(root, 3, 0);
}

void FieldCacheManager::OptimizeCacheTree_Sketching(RootNode* root)
{
    OptimizeCacheTree(root);
}

void FieldCacheManager::RecursiveDisableCaching(CompositionNode* node, int maxDepth, int depth)
{
    if (!node) return;
    for (unsigned i = 0; i < node->GetNumChildren(); ++i) {
        BlobTreeNode* child = node->GetChild(i);
        if (!child || !child->IsCompositionNode()) continue;
        auto* composition = static_cast<CompositionNode*>(child);

        // A cache pays off above an uncached composition subtree. The grandchildren's flags are
        // read before the recursion below updates them.
        bool enable = false;
        if (depth > 0 && depth < maxDepth) {
            for (unsigned j = 0; j < composition->GetNumChildren() && !enable; ++j) {
                BlobTreeNode* grandchild = composition->GetChild(j);
                enable = grandchild && grandchild->IsCompositionNode() &&
                         !static_cast<CompositionNode*>(grandchild)->IsCachingEnabled();
            }
        }
        composition->EnableCaching(enable);
        RecursiveDisableCaching(composition, maxDepth, depth + 1);
    }
}

}  // namespace vrkbt
