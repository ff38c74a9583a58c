// Edge vertices sit on the iso level within the refinement tolerance, also where the field is
// steep and its gradient does not match its values: the faces the root's cutting plane makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

namespace {

TEST(VertexRefinement, CutFaceVerticesReachTheIsoLevel)
{
    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root(&unionOp);
    vrkimplicit::Point ball(Wml::Vector3f(0.0f, 0.0f, 0.0f), 0.5f);
    vrkbt::PointNode node(&ball);
    root.AddChild(&node);
    // A tilted plane through the ball, so its edges cross the cut at every angle.
    Wml::Vector3f n(0.3f, 0.2f, 1.0f);
    n.Normalize();
    Wml::Vector3f u = n.UnitCross(Wml::Vector3f::UNIT_X), v = n.Cross(u);
    root.SetCuttingPlane(Wml::Frame3f(Wml::Vector3f(0.01f, 0.02f, 0.05f), u, v, n));
    root.EnableCuttingPlane(true);
    for (float cell : {0.04f, 0.07f}) {
        SCOPED_TRACE(cell);
        vrkimplicit::GG4CSGPolygonizer3D p;
        vrkimplicit::TriangleMesh mesh;
        Wml::AxisAlignedBox3f box;
        root.FieldBounds(box);
        p.SetScalarField(&root);
        p.SetCellSize(box, cell);
        p.SetOutputMesh(&mesh);
        p.Polygonize();
        ASSERT_GT(mesh.GetNumTriangles(), 100u);
        float worst = 0.0f;
        unsigned onCut = 0;
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
            Wml::Vector3f q;
            mesh.GetVertex(i, q);
            worst = std::max(worst, std::abs(root.Value(q.X(), q.Y(), q.Z()) - 0.5f));
            if (n.Dot(q - Wml::Vector3f(0.01f, 0.02f, 0.05f)) > -0.5f * cell && q.Length() < 0.4f) ++onCut;
        }
        EXPECT_GT(onCut, 20u);
        EXPECT_LE(worst, 1.0e-4f);
    }
    root.RemoveChild(&node);
}

}  // namespace
