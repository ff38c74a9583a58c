// Every field keeps its contract for any input: values finite in [0, 1], finite gradients, the
// batch equal to the single-point answer, and setters that refuse non-finite parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "field_fixtures.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"

using namespace implicit_test;

namespace {

// Shorthands for the extreme floats fed to every query and setter below. kDenorm is the smallest
// positive subnormal, so it exercises underflow rather than overflow.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kDenorm = std::numeric_limits<float>::denorm_min();

// Each hostile coordinate alone on every axis (the others near the shape) and on all axes.
std::vector<Wml::Vector3f> HostilePoints()
{
    // Each of these nine values yields four points (one per axis, then all three axes at once),
    // giving 36 points, plus the two mixed points at the end, 38 in all.
    const float hostile[] = {kNaN, kInf, -kInf, kMax, -kMax, 1e30f, -1e30f, kDenorm, -kDenorm};
    std::vector<Wml::Vector3f> pts;
    for (float h : hostile) {
        for (int a = 0; a < 3; ++a) {
            // A fresh base point near the shape on each pass, so exactly one coordinate is
            // hostile; the others stay finite and close enough for the field to be non-trivial
            // there.
            Wml::Vector3f p(0.1f, 0.05f, 0.0f);
            p[a] = h;
            pts.push_back(p);
        }
        pts.push_back(Wml::Vector3f(h, h, h));
    }
    // Two mixed points: infinity on one axis with finite others, then opposite infinities and NaN
    // together in one point.
    pts.push_back(Wml::Vector3f(kInf, 0.0f, 0.0f));
    pts.push_back(Wml::Vector3f(kInf, -kInf, kNaN));
    return pts;
}

// Treats two NaNs as equal, since NaN == NaN is false, and otherwise compares exactly.
bool SameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Parameterised by a field case name. SetUp builds the whole case list and keeps a pointer to the
// matching case, so each test starts from fresh fields.
class HostileQuery : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // cases owns the fields and current points into it, so the vector must not be resized
        // after current is set.
        cases = AllFieldCases();
        for (auto& c : cases)
            if (c.name == GetParam()) current = &c;
        // A fatal failure in SetUp skips the test body, so F() is never reached with a null
        // current.
        ASSERT_NE(current, nullptr);
    }
    ScalarField& F() { return *current->field; }
    std::vector<FieldCase> cases;
    FieldCase* current = nullptr;
};

TEST_P(HostileQuery, ValuesFiniteInUnitRangeGradientsFiniteBatchAgrees)
{
    const auto pts = HostilePoints();
    // Prefilled with -1, outside [0, 1], so a slot the batch leaves unwritten fails the comparison
    // with Value.
    std::vector<float> batch(pts.size(), -1.0f);
    F().ValueBatch(pts.data(), batch.data(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Wml::Vector3f& p = pts[i];
        // Prints the point with every failure from this iteration, so a failing coordinate is
        // visible.
        SCOPED_TRACE(::testing::Message() << "at " << p.X() << " " << p.Y() << " " << p.Z());
        float v = F().Value(p.X(), p.Y(), p.Z());
        // ASSERT stops at the first bad value. A NaN also fails here, because every comparison
        // with NaN is false.
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        EXPECT_TRUE(SameValue(batch[i], v)) << batch[i] << " by the batch, " << v << " by Value";
        // gv starts at -1, so the range check below fails unless Gradient writes the value through
        // the pointer.
        float gx, gy, gz, gv = -1.0f;
        F().Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &gv);
        EXPECT_TRUE(std::isfinite(gx) && std::isfinite(gy) && std::isfinite(gz)) << gx << " " << gy << " " << gz;
        EXPECT_TRUE(gv >= 0.0f && gv <= 1.0f) << gv;
    }
}

// One test per field case. The name generator returns the case name itself, so every case name
// must be unique and made only of characters gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Fields, HostileQuery,
                         ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& c : AllFieldCases()) names.push_back(c.name);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A setter given a non-finite (or absurd) parameter keeps the field as it was.
TEST(HostileSetters, NonFiniteParametersAreRefused)
{
    // A row pairs a field case name with a setter that casts the built field to its concrete type.
    struct Case {
        const char* field;
        std::function<void(ScalarField&, float)> set;
    };
    // The casts are unchecked, so each row's name must select a case of the class that the row
    // casts to.
    const std::vector<Case> table = {
        {"Point", [](ScalarField& f, float h) { static_cast<Point&>(f).SetInverseSize(h); }},
        {"Point", [](ScalarField& f, float h) { static_cast<Point&>(f).SetCenter(Wml::Vector3f(h, 0.0f, 0.0f)); }},
        {"Cylinder", [](ScalarField& f, float h) { static_cast<Cylinder&>(f).SetRadius(h); }},
        {"Cylinder", [](ScalarField& f, float h) { static_cast<Cylinder&>(f).SetLength(h); }},
        {"PolyLinePrimitive", [](ScalarField& f, float h) { static_cast<PolyLinePrimitive&>(f).AppendVertex(Wml::Vector3f(h, 0.0f, 0.0f)); }},
        {"PolyLinePrimitive", [](ScalarField& f, float h) { static_cast<PolyLinePrimitive&>(f).SetRadius(h); }},
        {"PolyLinePrimitive", [](ScalarField& f, float h) { static_cast<PolyLinePrimitive&>(f).SetTaper(h); }},
        {"DiscreteLinearSweep_cap1", [](ScalarField& f, float h) { static_cast<DiscreteLinearSweep&>(f).SetHalfLength(h); }},
        {"DiscreteLinearSweep_cap1", [](ScalarField& f, float h) { static_cast<DiscreteLinearSweep&>(f).SetRadius(h); }},
        {"DiscreteLinearSweep_cap1", [](ScalarField& f, float h) { static_cast<DiscreteLinearSweep&>(f).SetValue(h); }},
        {"DiscreteRevolution_mode0", [](ScalarField& f, float h) { static_cast<DiscreteRevolution&>(f).SetRadius(h); }},
        {"CubicBezierSweep", [](ScalarField& f, float h) { static_cast<CurveSweep&>(f).SetControlPoint(1, Wml::Vector3f(h, h, 0.0f)); }},
        {"CubicBezierSweep", [](ScalarField& f, float h) { static_cast<CurveSweep&>(f).SetRadius(h); }},
        {"CubicBezierSweep", [](ScalarField& f, float h) { static_cast<CurveSweep&>(f).SetValue(h); }},
        {"BezierCurve_mode0", [](ScalarField& f, float h) { static_cast<BezierCurve&>(f).SetRadius(h); }},
        {"FastQuadricPointSet", [](ScalarField& f, float h) { static_cast<FastQuadricPointSet&>(f).AddPoint(Wml::Vector3f(h, 0.0f, 0.0f), 0.3f); }},
        {"FastQuadricPointSet", [](ScalarField& f, float h) { static_cast<FastQuadricPointSet&>(f).AddPoint(Wml::Vector3f::ZERO, h); }},
        {"RicciBlend", [](ScalarField& f, float h) { static_cast<RicciBlend&>(f).SetBlendPower(h); }},
        {"LinearSweepWarp", [](ScalarField& f, float h) { static_cast<LinearSweepWarp&>(f).SetWarpBallRadius(h); }},
        {"LinearSweepWarp", [](ScalarField& f, float h) { static_cast<LinearSweepWarp&>(f).SetWarpVector(Wml::Vector3f(h, 0.0f, 0.0f)); }},
        {"VariationalWarp", [](ScalarField& f, float h) { static_cast<VariationalWarp&>(f).SetWarpRadius(h); }},
    };
    // Three non-finite values times every row. Each run builds a fresh case list, so a row never
    // sees changes made by an earlier row.
    for (float hostile : {kNaN, kInf, -kInf}) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            auto cases = AllFieldCases();
            ScalarField* f = nullptr;
            for (auto& c : cases)
                if (c.name == table[k].field) f = c.field.get();
            ASSERT_NE(f, nullptr) << table[k].field;
            // Values at 200 points around the field are taken before the setter runs. Afterwards
            // each must be bit-identical, so a refused call may leave no trace in the field's
            // output.
            const auto probe = PointsAround(*f, 200, 0.2f);
            std::vector<float> before;
            for (const auto& p : probe) before.push_back(f->Value(p.X(), p.Y(), p.Z()));
            table[k].set(*f, hostile);
            for (std::size_t i = 0; i < probe.size(); ++i)
                ASSERT_EQ(f->Value(probe[i].X(), probe[i].Y(), probe[i].Z()), before[i])
                    << table[k].field << " setter " << k << " took " << hostile;
        }
    }
    // A finite control point so far out that the curve's squared distances overflow.
    CubicBezierSweep sweep;
    // The new control point is finite, so an isfinite check on the input alone cannot refuse it.
    // The test requires the previous control point to read back unchanged.
    const Wml::Vector3f kept = sweep.GetControlPoint(1);
    sweep.SetControlPoint(1, Wml::Vector3f(1e30f, 1e30f, 0.0f));
    EXPECT_EQ(sweep.GetControlPoint(1), kept);
}

// An operator answers the same by Value and by the batch when a child misbehaves.
namespace {
// A child that answers one fixed value everywhere: NaN, an infinity, or 2, which is above [0, 1].
// Its bounds span -1 to 1 on each axis, so all three probe points below fall inside them.
class Misbehaving : public ScalarField {
public:
    explicit Misbehaving(float v) : m_v(v) {}
    float Value(float, float, float) override { return m_v; }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(-1, 1, -1, 1, -1, 1); }

private:
    float m_v;
};
}  // namespace

TEST(HostileChildren, OperatorsStayInRangeAndBatchAgrees)
{
    // 2 is finite but out of range, testing range handling apart from NaN handling.
    for (float bad : {kNaN, kInf, -kInf, 2.0f}) {
        for (auto& c : AllFieldCases()) {
            // Only operator cases take children. The static_cast relies on every non-primitive
            // case being a CompositionOperator.
            if (c.primitive) continue;
            auto* op = static_cast<CompositionOperator*>(c.field.get());
            // The child lives only for this iteration, while op lives as long as the case list, so
            // it must be removed before the iteration ends.
            Misbehaving child(bad);
            // Inserted at index 0, so operators whose result depends on child order see the bad
            // child as their first operand.
            op->AddChild(&child, 0);
            // Re-reads the bounds of all children, so the new child's box is known before any
            // query.
            op->UpdateChildBounds();
            const std::vector<Wml::Vector3f> pts = {Wml::Vector3f(0.0f, 0.0f, 0.0f), Wml::Vector3f(0.5f, 0.1f, 0.0f),
                                                    Wml::Vector3f(-0.9f, 0.9f, 0.9f)};
            std::vector<float> batch(pts.size());
            op->ValueBatch(pts.data(), batch.data(), pts.size());
            for (std::size_t i = 0; i < pts.size(); ++i) {
                float v = op->Value(pts[i].X(), pts[i].Y(), pts[i].Z());
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c.name << " child " << bad << ": " << v;
                // Exact equality: within the unit range, the batch must give the same float as
                // Value.
                EXPECT_EQ(batch[i], v) << c.name << " child " << bad;
            }
            op->RemoveChild(&child);
        }
    }
}

// Grid-sampled templates: a NaN query point is outside, never an index.
TEST(HostileQuery2D, TemplatesAnswerZeroOutsideAndAtNaN)
{
    // Both interpolation modes must treat hostile coordinates the same way.
    for (auto mode : {DiscreteScalarField2D::BiLinear, DiscreteScalarField2D::BiQuadratic}) {
        auto t = MakeDiscTemplate(0.4f, 65, mode);
        // kMax is finite, but far outside the template's grid, like the three non-finite values.
        for (float h : {kNaN, kInf, -kInf, kMax}) {
            EXPECT_EQ(t->Value(h, 0.0f), 0.0f);
            EXPECT_EQ(t->Value(0.0f, h), 0.0f);
            // Outputs start at -1, so the zero checks prove Gradient wrote them.
            float gx = -1.0f, gy = -1.0f;
            t->Gradient(h, h, gx, gy);
            EXPECT_EQ(gx, 0.0f);
            EXPECT_EQ(gy, 0.0f);
        }
    }
}

// Boxes and rays with non-finite sides are refused or ignored where they enter; none of their
// coordinates is ever cast to an index.
TEST(HostileRanges, GridBoxesAndRaysWithNonFiniteSides)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.6f);
    AdaptiveUniformGrid3D grid(0.1f);
    // Nine samples at x indices -4 to 4 allocate the cells that the statistics below must count.
    for (int i = -4; i <= 4; ++i) grid.GetSample(i, 0, 0, &p);
    const Wml::AxisAlignedBox3f nanBox(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN);
    const Wml::AxisAlignedBox3f halfNan(-1.0f, kNaN, -1.0f, 1.0f, -1.0f, 1.0f);
    const Wml::AxisAlignedBox3f everything(-kInf, kInf, -kInf, kInf, -kInf, kInf);
    const Wml::AxisAlignedBox3f huge(-kMax, kMax, -kMax, kMax, -kMax, kMax);
    // Boxes with NaN sides: Invalidate must not disturb the grid, and every statistic must come
    // out zero. The counters start at 1, so a zero sum proves each one was written.
    for (const auto& box : {nanBox, halfNan}) {
        grid.Invalidate(box);
        unsigned int totalBlocks = 1, allocatedBlocks = 1, totalCells = 1, allocatedCells = 1;
        grid.CalculateCellAllocationStats(box, totalBlocks, allocatedBlocks, totalCells, allocatedCells);
        EXPECT_EQ(totalCells + allocatedCells + totalBlocks + allocatedBlocks, 0u);
    }
    // Boxes with infinite or max-valued sides cover every allocated cell, so exactly the 9 sampled
    // cells must be counted.
    for (const auto& box : {everything, huge}) {
        unsigned int totalBlocks, allocatedBlocks, totalCells, allocatedCells;
        grid.CalculateCellAllocationStats(box, totalBlocks, allocatedBlocks, totalCells, allocatedCells);
        EXPECT_EQ(allocatedCells, 9u);
        EXPECT_GE(totalCells, allocatedCells);
        unsigned int a, b, c;
        // The third evaluation statistic must also be 9 over these boxes.
        grid.CalculateCellEvaluationStats(box, a, b, c);
        EXPECT_EQ(c, 9u);
    }
    // Invalidating with the all-covering box must free all nine cells.
    grid.Invalidate(everything);
    unsigned int totalBlocks, allocatedBlocks, totalCells, allocatedCells;
    grid.CalculateCellAllocationStats(everything, totalBlocks, allocatedBlocks, totalCells, allocatedCells);
    EXPECT_EQ(allocatedCells, 0u);

    // hit starts at a value that no test here expects as an answer. The check after the loop
    // proves that failed queries leave it untouched.
    Wml::Vector3f hit(7.0f, 7.0f, 7.0f);
    for (const Wml::Vector3f& origin : {Wml::Vector3f(kInf, 0.0f, 0.0f), Wml::Vector3f(kNaN, 0.0f, 0.0f)}) {
        // The all-covering box is passed as the optional bounds, so the only hostile part is the
        // origin.
        EXPECT_FALSE(p.FindIntersection(origin, Wml::Vector3f(1.0f, 0.0f, 0.0f), hit, &everything));
        EXPECT_FALSE(p.FindSegmentIntersection(origin, Wml::Vector3f::ZERO, hit));
    }
    EXPECT_EQ(hit, Wml::Vector3f(7.0f, 7.0f, 7.0f));
    // A ray from a far but finite point still finds the sphere.
    EXPECT_TRUE(p.FindIntersection(Wml::Vector3f(-1e3f, 0.0f, 0.0f), Wml::Vector3f(1.0f, 0.0f, 0.0f), hit));
    // The test expects the entry from -x within 0.01 of x = -0.6, matching the point's size of
    // 0.6.
    EXPECT_NEAR(hit.X(), -0.6f, 1e-2f);
}

// A deformer with a non-finite handle is invalid and leaves points where they are.
TEST(HostileDeformer, NonFiniteHandleLeavesPointsInPlace)
{
    for (float h : {kNaN, kInf}) {
        ThinPlateSplineDeformer2D d;
        // Three handles at non-collinear points. Moving the second to a non-finite place must make
        // the deformer invalid.
        d.AddHandle(Wml::Vector2f(0.0f, 0.0f));
        d.AddHandle(Wml::Vector2f(1.0f, 0.0f));
        d.AddHandle(Wml::Vector2f(0.0f, 1.0f));
        d.SetDeformedHandle(1, Wml::Vector2f(h, 0.0f));
        EXPECT_FALSE(d.IsValid());
        const Wml::Vector2f p(0.3f, 0.4f);
        // An invalid deformer must return the input point unchanged.
        EXPECT_EQ(d.Deform(p), p);
    }
}
