// A stand-in patch computation for tests without a surface mesh: patches are flat squares of
// side 2r around their frame; a point is in a patch within r of its centre.
#pragma once
#include <algorithm>
#include <vector>

#include "texturing/IPatchComputation.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace texturingtest {

// Implements the computation with flat geometry; updates and baked count UpdatePatch and BakePatch
// calls.
class SquareComputation : public dravvel::IPatchComputation {
public:
    void SetField(vrkimplicit::ScalarField*) override {}
    void SetMesh(vrkimplicit::IMesh*) override {}
    void Reset() override {}
    // Returns false for a tangent shorter than 1e-6; otherwise X is the unit tangent and Y = Z x
    // X. For t = (3, 0, 0), X = (1,0,0) and Y = (0,1,0), perpendicular to X when t lies in the XY
    // plane.
    bool MakePatchFrame(const Wml::Vector3f& p, const Wml::Vector3f& t, Wml::Frame3f& frame) override
    {
        Wml::Vector3f x = t;
        if (x.Normalize() < 1e-6f) return false;
        frame.SetFrame(p, x, Wml::Vector3f::UNIT_Z.Cross(x), Wml::Vector3f::UNIT_Z);
        return true;
    }
    bool UpdatePatch(vrkimplicit::SurfacePatch& patch, const Wml::Frame3f& frame, float r, int) override
    {
        ++updates;
        vrkimplicit::TriangleMesh& mesh = patch.GetMesh();
        // Cleared first, so repeated updates replace the square instead of adding to it.
        mesh.Clear();
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i gives u and bit 1 gives v, so corners 0..3 are (0,0), (1,0), (0,1),
            // (1,1); corner 3 sits at origin + r X + r Y.
            const float u = float(i & 1), v = float(i >> 1);
            mesh.AppendVertex(frame.Origin() + frame.X() * ((2 * u - 1) * r) + frame.Y() * ((2 * v - 1) * r),
                              Wml::Vector3f::UNIT_Z);
            mesh.SetTextureCoords(unsigned(i), u, v);
        }
        // The two triangles split the square along the diagonal from corner 0 to corner 3.
        mesh.AppendTriangle(0, 1, 3);
        mesh.AppendTriangle(0, 3, 2);
        return true;
    }
    void MigratePatch(vrkui_tex::SurfacePatchSceneObject&) override {}
    void BakePatch(vrkui_tex::SurfacePatchSceneObject&) override { ++baked; }
    // Returns the last patch whose origin lies within its radius of q, so a later patch wins where
    // two overlap, or -1 if none does.
    int HitTest(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches, const Wml::Vector3f& q, bool) override
    {
        int found = -1;
        for (std::size_t i = 0; i < patches.size(); ++i)
            if ((patches[i]->GetFrame().Origin() - q).Length() <= patches[i]->GetRadius()) found = int(i);
        return found;
    }
    float MaxSurfaceDistance(const Wml::Vector3f& source, const std::vector<Wml::Vector3f>& targets) override
    {
        float largest = 0.0f;
        // Straight-line distance stands in for surface distance; with no targets the result is 0.
        for (const Wml::Vector3f& t : targets) largest = std::max(largest, (t - source).Length());
        return largest;
    }
    bool LappedTextureFrames(int count, std::vector<Wml::Frame3f>& frames) override
    {
        // Frames are appended without clearing, one per index at (i, 0, 0), and the call always
        // succeeds.
        for (int i = 0; i < count; ++i) {
            Wml::Frame3f frame;
            frame.SetOrigin(Wml::Vector3f(float(i), 0.0f, 0.0f));
            frames.push_back(frame);
        }
        return true;
    }
    bool SurfaceAtlas(int, std::vector<Wml::Vector2f>&, std::vector<int>&) override { return false; }
    int updates = 0;
    int baked = 0;
};

}  // namespace texturingtest
