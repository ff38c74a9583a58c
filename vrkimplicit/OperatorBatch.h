// Batch evaluation shared by the operators: each child is evaluated once per batch, over the
// subset of points inside its bounds, and combined in child order exactly as the per-point
// operations combine it, so batch and per-point results agree bit for bit.
#pragma once
#include <cstddef>
#include <type_traits>
#include <vector>

#include "vrkimplicit/CompositionOperator.h"
#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {
namespace operatorbatch {

// A child's values enter an operator in [0, 1] (NaN as 0), as in the per-point operations.
inline void ClampValues(float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = fieldmath::Clamp01(values[i]);
}

// combine(acc[i], v) for every child (in order) and every batch point inside its bounds;
// combine(i, v) instead when it takes the batch index (operators with more than one
// accumulator per point).
template <class Combine>
void FoldInBounds(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                  CompositionOperator::BatchScratch& s, const Wml::Vector3f* points, float* acc, std::size_t count,
                  Combine combine)
{
    s.Reserve(count);
    Wml::AxisAlignedBox3f batchBox;
    for (std::size_t i = 0; i < count; ++i) batchBox.Union(points[i]);
    for (std::size_t c = 0; c < children.size(); ++c) {
        const Wml::AxisAlignedBox3f& b = bounds[c];
        if (b.IsEmpty() || !b.Intersects(batchBox)) continue;
        if (b.Contained(batchBox)) {  // the common case for compact batches: no per-point test
            children[c]->ValueBatch(points, s.values.data(), count);
            ClampValues(s.values.data(), count);
            for (std::size_t i = 0; i < count; ++i) {
                if constexpr (std::is_invocable_v<Combine, std::size_t, float>) combine(i, s.values[i]);
                else combine(acc[i], s.values[i]);
            }
            continue;
        }
        std::size_t m = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (b.Contained(points[i])) {
                s.points[m] = points[i];
                s.index[m] = static_cast<unsigned int>(i);
                ++m;
            }
        }
        if (m == 0) continue;
        children[c]->ValueBatch(m == count ? points : s.points.data(), s.values.data(), m);
        ClampValues(s.values.data(), m);
        for (std::size_t k = 0; k < m; ++k) {
            if constexpr (std::is_invocable_v<Combine, std::size_t, float>) combine(std::size_t(s.index[k]), s.values[k]);
            else combine(acc[s.index[k]], s.values[k]);
        }
    }
}

// Intersection-like folds, which decide a point once its value drops to 0. The first child
// sets acc = first(v) inside its bounds and 0 outside; every further child, over the points
// whose acc is still above 0, applies inside(acc, v) within its bounds and outside(acc)
// beyond them.
template <class First, class Inside, class Outside>
void FoldWhileAlive(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                    CompositionOperator::BatchScratch& s, const Wml::Vector3f* points, float* acc, std::size_t count,
                    First first, Inside inside, Outside outside)
{
    for (std::size_t i = 0; i < count; ++i) acc[i] = 0.0f;
    if (children.empty() || count == 0) return;
    s.Reserve(count);
    Wml::AxisAlignedBox3f batchBox;
    for (std::size_t i = 0; i < count; ++i) batchBox.Union(points[i]);
    std::size_t m = 0;
    const Wml::AxisAlignedBox3f& b0 = bounds[0];
    const bool allIn0 = b0.Contained(batchBox);
    for (std::size_t i = 0; i < count; ++i)
        if (allIn0 || b0.Contained(points[i])) {
            s.points[m] = points[i];
            s.index[m++] = static_cast<unsigned int>(i);
        }
    if (m == 0) return;
    children[0]->ValueBatch(m == count ? points : s.points.data(), s.values.data(), m);
    ClampValues(s.values.data(), m);
    std::size_t alive = 0;
    for (std::size_t k = 0; k < m; ++k) {
        float& a = acc[s.index[k]];
        a = first(s.values[k]);
        if (a > 0.0f) s.alive[alive++] = s.index[k];
    }
    for (std::size_t c = 1; c < children.size() && alive > 0; ++c) {
        const Wml::AxisAlignedBox3f& b = bounds[c];
        // Whole-batch answers first: no per-point test when the child's box holds or misses
        // every point.
        const bool allIn = b.Contained(batchBox), allOut = !allIn && (b.IsEmpty() || !b.Intersects(batchBox));
        m = 0;
        for (std::size_t k = 0; k < alive; ++k) {
            const unsigned int i = s.alive[k];
            if (allIn || (!allOut && b.Contained(points[i]))) {
                s.points[m] = points[i];
                s.index[m++] = i;
            } else {
                outside(acc[i]);
            }
        }
        if (m > 0) {
            children[c]->ValueBatch(s.points.data(), s.values.data(), m);
            ClampValues(s.values.data(), m);
            for (std::size_t k = 0; k < m; ++k) inside(acc[s.index[k]], s.values[k]);
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < alive; ++k)
            if (acc[s.alive[k]] > 0.0f) s.alive[kept++] = s.alive[k];
        alive = kept;
    }
}

}  // namespace operatorbatch
}  // namespace vrkimplicit
