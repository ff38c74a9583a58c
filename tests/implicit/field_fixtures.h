// Shared test fields: a disc template and a catalogue of every field class, built the way the
// application builds them.
#pragma once
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vrkimplicit/BezierCurve.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/CurveSweep.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteRevolution.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/FastQuadricPointSet.h"
#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/InterpolatingLinearSweep.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/PolyLinePrimitive.h"
#include "vrkimplicit/Polygon2D.h"
#include "vrkimplicit/WarpOperators.h"
#include "wml/Frame3.h"

namespace implicit_test {

using namespace vrkimplicit;

// A disc of radius r (the 0.5 contour) over [-1, 1]^2, as the sketch templates are made:
// Wyvill falloff of a distance-like value, sampled on an n x n grid.
inline std::unique_ptr<DiscreteScalarField2D> MakeDiscTemplate(float r = 0.4f, unsigned int n = 65,
                                                               DiscreteScalarField2D::InterpolationMode mode =
                                                                   DiscreteScalarField2D::BiQuadratic)
{
    // n×n samples, so with n = 65 the grid step over [-1, 1] is 2 / 64 = 0.03125.
    auto f = std::make_unique<DiscreteScalarField2D>(n, n);
    f->SetFieldBounds(Wml::AxisAlignedBox2f(-1.0f, 1.0f, -1.0f, 1.0f));
    for (unsigned int j = 0; j < n; ++j)
        for (unsigned int i = 0; i < n; ++i) {
            // i = 0 maps to -1 and i = n - 1 maps to 1, and the same holds for j and y.
            float x = -1.0f + 2.0f * i / (n - 1), y = -1.0f + 2.0f * j / (n - 1);
            // Distance from the origin is scaled by kIsoDistance / r, so a sample exactly r away
            // feeds kIsoDistance to Wyvill. That is the value the comment above ties to the 0.5
            // contour.
            f->SetValue(i, j, fieldmath::Wyvill(fieldmath::kIsoDistance * std::sqrt(x * x + y * y) / r));
        }
    f->SetInterpolationMode(mode);
    return f;
}

inline Wml::Frame3f TiltedFrame(const Wml::Vector3f& origin)
{
    Wml::Frame3f f(origin);
    // Rotates by 0.7 radians about the unit axis (1, 2, 0.5) / √5.25 ≈ (0.44, 0.87, 0.22), so no
    // frame axis lines up with a world axis.
    f.Rotate(Wml::Matrix3f(Wml::Vector3f(1.0f, 2.0f, 0.5f) / Wml::Vector3f(1.0f, 2.0f, 0.5f).Length(), 0.7f));
    return f;
}

// Owns a field and whatever it refers to (templates, children).
struct FieldCase {
    std::string name;
    std::shared_ptr<ScalarField> field;
    // Shared ownership of every template and child that the field points to by raw pointer, so
    // they live as long as the case and its copies.
    std::vector<std::shared_ptr<void>> keep;
    // False only for the operator cases added through addOp.
    bool primitive = true;
};

inline std::vector<FieldCase> AllFieldCases()
{
    std::vector<FieldCase> cases;
    auto add = [&](std::string name, std::shared_ptr<ScalarField> f, std::vector<std::shared_ptr<void>> keep = {},
                   bool primitive = true) {
        cases.push_back(FieldCase{std::move(name), std::move(f), std::move(keep), primitive});
    };
    // One disc template used by many cases. Every case that points at it lists it in keep, so it
    // outlives this function.
    auto disc = std::shared_ptr<DiscreteScalarField2D>(MakeDiscTemplate().release());

    add("Point", std::make_shared<Point>(Wml::Vector3f(0.2f, -0.1f, 0.3f), 0.8f));
    {
        auto c = std::make_shared<Cylinder>(1.5f, 0.4f);
        c->SetFrame(TiltedFrame(Wml::Vector3f(0.1f, 0.2f, 0.0f)));
        add("Cylinder", c);
    }
    {
        auto p = std::make_shared<PolyLinePrimitive>(0.3f);
        p->AppendVertex(Wml::Vector3f(-1.0f, 0.0f, 0.0f));
        p->AppendVertex(Wml::Vector3f(0.0f, 0.5f, 0.1f));
        p->AppendVertex(Wml::Vector3f(1.0f, 0.2f, -0.2f));
        p->SetTaper(0.5f);
        p->SetFrame(TiltedFrame(Wml::Vector3f::ZERO));
        add("PolyLinePrimitive", p);
    }
    // One sweep per cap style 0 to 4, all over the same template and frame.
    for (int cap = 0; cap <= 4; ++cap) {
        auto s = std::make_shared<DiscreteLinearSweep>();
        s->SetSweepTemplate(disc.get());
        s->SetHalfLength(0.6f);
        s->SetCapStyle(cap);
        s->SetValue(0.3f);
        s->SetRadius(1.5f);
        s->SetFrame(TiltedFrame(Wml::Vector3f(0.3f, 0.0f, -0.2f)));
        add("DiscreteLinearSweep_cap" + std::to_string(cap), s, {disc});
    }
    {
        auto s = std::make_shared<DiscreteLinearSweep>();
        s->SetSweepTemplate(disc.get());
        s->SetSweepMode(1);
        // A half-length of 0.0005 makes this sweep almost zero length.
        s->SetHalfLength(0.0005f);
        s->SetValue(0.8f);
        s->SetRadius(2.0f);
        add("DiscreteLinearSweep_blobby", s, {disc});
    }
    for (int mode = 0; mode <= 2; ++mode) {
        // A narrower 0.3 disc is made anew for each blend mode. It forms the middle slice at 0.5,
        // between two uses of the shared disc at 0 and 1.
        auto disc2 = std::shared_ptr<DiscreteScalarField2D>(MakeDiscTemplate(0.3f).release());
        auto s = std::make_shared<InterpolatingLinearSweep>();
        s->AddSlice(disc.get(), 0.0f);
        s->AddSlice(disc2.get(), 0.5f, 0.1f, 0.0f);
        s->AddSlice(disc.get(), 1.0f);
        s->SetBlendMode(static_cast<InterpolatingLinearSweep::BlendMode>(mode));
        s->SetFrame(TiltedFrame(Wml::Vector3f::ZERO));
        add("InterpolatingLinearSweep_blend" + std::to_string(mode), s, {disc, disc2});
    }
    for (int mode = 0; mode <= 3; ++mode) {
        auto s = std::make_shared<DiscreteRevolution>();
        s->SetProfile(disc.get());
        s->SetEvaluationMode(mode);
        s->SetRadius(1.2f);
        s->SetFrame(TiltedFrame(Wml::Vector3f::ZERO));
        add("DiscreteRevolution_mode" + std::to_string(mode), s, {disc});
    }
    {
        // A separate template with its bounds reset to ±0.3. Both Bezier sweeps point at it, and
        // each case keeps it alive.
        auto t = std::shared_ptr<DiscreteScalarField2D>(MakeDiscTemplate().release());
        t->SetFieldBounds(Wml::AxisAlignedBox2f(-0.3f, 0.3f, -0.3f, 0.3f));
        auto s = std::make_shared<CubicBezierSweep>();
        s->SetSweepTemplate(t.get());
        add("CubicBezierSweep", s, {t});
        auto q = std::make_shared<QuadraticBezierSweep>();
        q->SetSweepTemplate(t.get());
        q->SetSweepMode(1);
        q->SetValue(0.25f);
        add("QuadraticBezierSweep_blobby", q, {t});
    }
    for (int mode = 0; mode <= 1; ++mode) {
        auto b = std::make_shared<BezierCurve>();
        b->SetEvaluationMode(mode);
        b->SetFrame(TiltedFrame(Wml::Vector3f::ZERO));
        add("BezierCurve_mode" + std::to_string(mode), b);
    }
    {
        auto q = std::make_shared<FastQuadricPointSet>();
        // Twelve points with x from -0.8 to 0.85 in steps of 0.15, y on a small sine wave and z =
        // 0.
        for (int i = 0; i < 12; ++i)
            q->AddPoint(Wml::Vector3f(0.15f * i - 0.8f, 0.2f * std::sin(i * 0.7f), 0.0f), 0.35f, 1.2f);
        add("FastQuadricPointSet", q);
    }
    {
        auto poly = std::make_shared<Polygon2D>(std::vector<Wml::Vector2f>{{-0.5f, -0.4f}, {0.5f, -0.4f}, {0.6f, 0.3f}, {0.0f, 0.6f}, {-0.6f, 0.2f}});
        auto s = std::make_shared<DiscreteLinearSweep>();
        // The polygon serves as the sweep template through a raw pointer, so it goes into keep.
        s->SetSweepTemplate(poly.get());
        s->SetCapStyle(0);
        add("DiscreteLinearSweep_polygon", s, {poly});
    }
    // Operators over two overlapping points and a cylinder.
    auto makeKids = [] {
        std::vector<std::shared_ptr<ScalarField>> k;
        k.push_back(std::make_shared<Point>(Wml::Vector3f(-0.35f, 0.0f, 0.0f), 0.6f));
        k.push_back(std::make_shared<Point>(Wml::Vector3f(0.35f, 0.1f, 0.0f), 0.5f));
        auto c = std::make_shared<Cylinder>(1.6f, 0.25f);
        c->SetFrame(Wml::Frame3f(Wml::Vector3f(0.0f, 0.0f, 0.2f), Wml::Vector3f(0.3f, 1.0f, 0.2f)));
        k.push_back(c);
        return k;
    };
    // Each child is attached by raw pointer and held in keep, and the case is marked
    // non-primitive.
    auto addOp = [&](std::string name, std::shared_ptr<CompositionOperator> op) {
        auto kids = makeKids();
        std::vector<std::shared_ptr<void>> keep;
        for (auto& k : kids) {
            op->AddChild(k.get());
            keep.push_back(k);
        }
        add(std::move(name), op, keep, false);
    };
    addOp("SumBlend", std::make_shared<SumBlend>());
    addOp("MinMaxUnion", std::make_shared<MinMaxUnion>());
    addOp("MinMaxIntersection", std::make_shared<MinMaxIntersection>());
    addOp("MinMaxDifference", std::make_shared<MinMaxDifference>());
    addOp("RicciBlend", std::make_shared<RicciBlend>(3.0f));
    addOp("VestrelUnion", std::make_shared<VestrelUnion>());
    addOp("BartheSharpUnion", std::make_shared<BartheSharpUnion>());
    addOp("BartheSharpIntersection", std::make_shared<BartheSharpIntersection>());
    addOp("BartheSharpDifference", std::make_shared<BartheSharpDifference>());
    addOp("BartheSmoothDifference", std::make_shared<BartheSmoothDifference>(0.4f));
    addOp("MultiSweep", std::make_shared<MultiSweep>());
    {
        auto w = std::make_shared<VariationalWarp>();
        w->SetWarpRadius(1.0f);
        WarpPointSet set;
        set.AddPoint(Wml::Vector3f(0.0f, 0.5f, 0.0f), Wml::Vector3f(0.0f, 0.75f, 0.1f));
        set.AddPoint(Wml::Vector3f(0.4f, 0.0f, 0.0f), Wml::Vector3f(0.45f, 0.0f, 0.0f));
        w->SetWarpPointSet(set);
        // Called after the point set is assigned and before the children are attached.
        w->WarpPointSetChanged();
        addOp("VariationalWarp", w);
    }
    {
        auto w = std::make_shared<LinearSweepWarp>();
        w->SetWarpBallCenter(Wml::Vector3f(0.3f, 0.3f, 0.0f));
        w->SetWarpBallRadius(0.8f);
        w->SetWarpVector(Wml::Vector3f(0.0f, 0.3f, 0.1f));
        addOp("LinearSweepWarp", w);
    }
    return cases;
}

// Points spread over the field's bounds grown by a margin.
inline std::vector<Wml::Vector3f> PointsAround(ScalarField& f, int count, float margin, unsigned seed = 7)
{
    // Bounds come from the field itself and grow by margin on every side before sampling.
    Wml::AxisAlignedBox3f b;
    f.FieldBounds(b);
    b.Expand(margin);
    // A seeded engine, 7 by default, so a field with the same bounds gets the same points on every
    // run.
    std::mt19937 rng(seed);
    std::vector<Wml::Vector3f> pts;
    for (int i = 0; i < count; ++i) {
        Wml::Vector3f p;
        // Each coordinate is drawn uniformly between the box's min and max on that axis, from one
        // engine in x, y, z order.
        for (int a = 0; a < 3; ++a) p[a] = std::uniform_real_distribution<float>(b.Min[a], b.Max[a])(rng);
        pts.push_back(p);
    }
    return pts;
}

}  // namespace implicit_test
