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

void FieldCacheManager::EnableCaching(bool enable)
{
    if (enable == m_cachingEnabled) return;
    m_cachingEnabled = enable;
    for (FieldCache* cache : m_caches) cache->Invalidate();
}

void FieldCacheManager::SetDefaultValueMode(SampleMode mode, bool applyToAll)
{
    m_defaultValueMode = mode;
    if (!applyToAll) return;
    // Samples above hold values interpolated the old way: they go too.
    for (FieldCache* cache : m_caches) {
        cache->SetValueSampleMode(mode);
        cache->Invalidate();
    }
}

void FieldCacheManager::SetDefaultGradientMode(SampleMode mode, bool applyToAll)
{
    m_defaultGradientMode = mode;
    if (applyToAll)
        for (FieldCache* cache : m_caches) cache->SetGradientSampleMode(mode);
}

void FieldCacheManager::SetDefaultCacheResolution(unsigned n, bool applyToAll)
{
    m_defaultResolution = n;
    if (applyToAll)
        for (FieldCache* cache : m_caches) cache->SetResolution(n);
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
