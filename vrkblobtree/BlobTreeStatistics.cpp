/*
 * Writes diagnostic reports about a BlobTree's field caches to text files. One report evaluates a
 * node at every vertex of a mesh three times, first with caching off and then with trilinear and
 * triquadratic cache sampling, and lists the values with their absolute errors. The other two walk
 * the tree's composition nodes, ask each cache grid for allocation or evaluation counts over the
 * node's bounds, and write one line per cache followed by totals. Each report first opens its file
 * and writes nothing when that fails.
 */
#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/mesh/TriangleMesh.h"

namespace vrkbt {

namespace {

bool OpenReport(std::ofstream& out, const char* path)
{
    // A null path skips the open; the message then names an empty file, and it goes to both stderr
    // and stdout.
    if (path) out.open(path, std::ios::out | std::ios::trunc);
    if (path && out.is_open()) return true;
    const char* shown = path ? path : "";
    std::cerr << "Cannot open file " << shown << std::endl;
    std::cout << "Cannot open file " << shown << std::endl;
    return false;
}

// Depth-first over the tree, last child first; calls fn(node, cache, gridBox) for every
// composition node whose cache has a grid. gridBox is the node's bounds in grid coordinates.
template <class Fn>
void ForEachCachedNode(BlobTreeNode* start, Fn&& fn)
{
    std::vector<BlobTreeNode*> stack;
    if (start) stack.push_back(start);
    while (!stack.empty()) {
        BlobTreeNode* node = stack.back();
        stack.pop_back();
        // Leaves hold no cache and have no children to visit.
        if (!node->IsCompositionNode()) continue;
        auto* composition = static_cast<CompositionNode*>(node);
        // Children are pushed before the grid test, so the subtree under a node without a cache
        // grid is still visited.
        for (unsigned i = 0; i < composition->GetNumChildren(); ++i)
            if (BlobTreeNode* child = composition->GetChild(i)) stack.push_back(child);

        FieldCache* cache = composition->GetCache();
        vrkimplicit::AdaptiveUniformGrid3D* grid = cache ? cache->GetGrid() : nullptr;
        if (!grid) continue;
        Wml::AxisAlignedBox3f box;
        composition->FieldBounds(box);
        // The samples live in the cache frame, which moves with the subtree.
        if (auto* gridCache = dynamic_cast<AdaptiveGridFieldCache*>(cache)) box = gridCache->WorldToCacheBox(box);
        fn(composition, cache, grid, box);
    }
}

double Ratio(double a, double b)
{
    // A zero denominator gives 0 instead of a division by zero; the result is a fraction, so 50 of
    // 200 prints 0.25.
    return b != 0.0 ? a / b : 0.0;
}

}  // namespace

void BlobTreeStatistics::ComputeFieldValueErrorAtMeshVertices(vrkimplicit::TriangleMesh* mesh, BlobTreeNode* node,
                                                              const char* path)
{
    std::ofstream out;
    if (!OpenReport(out, path)) return;
    // The file is already opened and truncated here, so a null mesh or node leaves an empty
    // report.
    if (!mesh || !node) return;

    FieldCacheManager& manager = FieldCacheManager::Get();
    const bool wasEnabled = manager.IsCachingEnabled();
    const unsigned n = mesh->GetNumVertices();
    std::vector<Wml::Vector3f> positions(n);
    for (unsigned i = 0; i < n; ++i) mesh->GetVertex(i, positions[i]);

    // A node without a parent does not read its own cache (ReadsCache needs a parent), so for a
    // root the cached runs differ from the exact one only through caches below it.
    auto evaluate = [&](std::vector<float>& values) {
        values.resize(n);
        for (unsigned i = 0; i < n; ++i) values[i] = node->Value(positions[i].X(), positions[i].Y(), positions[i].Z());
    };

    std::vector<float> exact, linear, quadratic;
    // Every setting is put back below, so the trees need not re-mesh.
    const FieldCacheManager::SilentChanges silent;
    // The exact values come first, with caching off globally so every cache is bypassed.
    manager.EnableCaching(false);
    evaluate(exact);

    manager.EnableCaching(true);
    const SampleMode remembered = manager.GetDefaultValueMode();
    manager.SetDefaultValueMode(TriLinear, true);
    evaluate(linear);
    manager.SetDefaultValueMode(TriQuadratic, true);
    evaluate(quadratic);
    manager.SetDefaultValueMode(remembered, true);
    manager.EnableCaching(wasEnabled);

    // Each row is exact, trilinear, triquadratic, then the two absolute errors; for example, 0.5,
    // 0.48 and 0.51 give errors 0.02 and 0.01.
    for (unsigned i = 0; i < n; ++i) {
        out << exact[i] << ", " << linear[i] << ", " << quadratic[i] << ", " << std::fabs(exact[i] - linear[i]) << ", "
            << std::fabs(exact[i] - quadratic[i]) << "\n";
    }
}

void BlobTreeStatistics::ComputeCellAllocationStats(BlobTreeNode* root, const char* path)
{
    std::ofstream out;
    if (!OpenReport(out, path)) return;

    // The totals are 64-bit because sums of per-cache 32-bit counts over many caches can exceed 32
    // bits.
    unsigned long long sumTotalBlocks = 0, sumAllocatedBlocks = 0, sumTotalCells = 0, sumAllocatedCells = 0;
    ForEachCachedNode(root, [&](CompositionNode*, FieldCache* cache, vrkimplicit::AdaptiveUniformGrid3D* grid,
                                const Wml::AxisAlignedBox3f& box) {
        unsigned int totalBlocks = 0, allocatedBlocks = 0, totalCells = 0, allocatedCells = 0;
        grid->CalculateCellAllocationStats(box, totalBlocks, allocatedBlocks, totalCells, allocatedCells);
        // Caches with no allocated block are left out of both the listing and the totals.
        if (allocatedBlocks == 0) return;
        out << "Cache " << static_cast<const void*>(cache) << "\n";
        out << "  Total Blocks: " << totalBlocks << "  Allocated: " << allocatedBlocks
            << "  Percent: " << Ratio(allocatedBlocks, totalBlocks) << "\n";
        out << "  Total Cells: " << totalCells << "  Allocated: " << allocatedCells
            << "  Percent: " << Ratio(allocatedCells, totalCells) << "\n";
        sumTotalBlocks += totalBlocks;
        sumAllocatedBlocks += allocatedBlocks;
        sumTotalCells += totalCells;
        sumAllocatedCells += allocatedCells;
    });

    out << "\n\n\n\n\n";
    out << "Cache Summary\n";
    out << "  Total Blocks: " << sumTotalBlocks << "  Allocated: " << sumAllocatedBlocks
        << "  Percent: " << Ratio(double(sumAllocatedBlocks), double(sumTotalBlocks)) << "\n";
    out << "  Total Cells: " << sumTotalCells << "  Allocated: " << sumAllocatedCells
        << "  Percent: " << Ratio(double(sumAllocatedCells), double(sumTotalCells)) << "\n";
    // Only allocated cells count, at four bytes each; for example, 1000 cells report 4000 bytes.
    out << "  Total Memory Usage: " << 4 * sumAllocatedCells << " bytes\n";
}

void BlobTreeStatistics::ComputeCellEvaluationStats(BlobTreeNode* root, const char* path)
{
    std::ofstream out;
    if (!OpenReport(out, path)) return;

    unsigned long long sumA = 0, sumB = 0, sumC = 0;
    ForEachCachedNode(root, [&](CompositionNode*, FieldCache*, vrkimplicit::AdaptiveUniformGrid3D* grid,
                                const Wml::AxisAlignedBox3f& box) {
        unsigned int a = 0, b = 0, c = 0;
        grid->CalculateCellEvaluationStats(box, a, b, c);
        // Grids whose b count is zero are skipped entirely and add nothing to the sums.
        if (b == 0) return;
        // The doubled comma leaves an empty column before the ratios c/a and c/b.
        out << a << "," << b << "," << c << ",," << Ratio(c, a) << "," << Ratio(c, b) << "\n";
        sumA += a;
        sumB += b;
        sumC += c;
    });

    // Five blank lines set the summary row apart; its ratios come from the totals, not from
    // averaging the per-cache ratios.
    out << "\n\n\n\n\n";
    out << sumA << "," << sumB << "," << sumC << ",," << Ratio(double(sumC), double(sumA)) << ","
        << Ratio(double(sumC), double(sumB)) << "\n";
}

}  // namespace vrkbt
