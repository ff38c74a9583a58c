// Polygonizer that keeps its cells, corner values and triangles between calls, so that after an
// edit only the changed region is re-meshed. The kept part and the new part meet on the
// region's border at the very same edge vertices, so the result is the mesh a full rebuild
// would give (same triangles), at a fraction of the cost.
#pragma once
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/polygonizer/Polygonizer3D.h"

namespace vrkimplicit {

class DynamicGG4Polygonizer3D : public Polygonizer3D {
public:
    DynamicGG4Polygonizer3D() { m_output = &m_ownMesh; }

    // rebuild true: polygonize everything anew. false: keep the current mesh when the field and
    // settings are the ones it was built with (otherwise rebuild). True when a surface exists.
    bool Polygonize(bool rebuild = true) override;

    // `changedRegion`: the world box where the field changed (before and after the change);
    // `fieldBounds`: the field's bounds now (the meshed box grows to cover them). Cells touching
    // the region are re-meshed, everything else is kept. Falls back to a full rebuild when
    // nothing was built yet, or the field, iso value or refinement steps changed, or a cell size
    // or count was set since.
    bool UpdatePolygonize(const Wml::AxisAlignedBox3f& changedRegion, const Wml::AxisAlignedBox3f& fieldBounds);

    // true (the default): in an update, cells and edge vertices whose corner values come out
    // unchanged are kept, which assumes the field changes nowhere between corners that kept
    // their values. false: every cell and edge meeting the changed region is worked out again,
    // for fields that can change between corners (a cached BlobTree samples finer than the cells).
    void SetKeepUnchangedCells(bool keep) { m_keepUnchanged = keep; }
    bool GetKeepUnchangedCells() const { return m_keepUnchanged; }

    // The mesh written when no other output mesh is set.
    VFTriangleMesh& GetMesh() { return m_ownMesh; }

private:
    bool BuiltWithCurrentSettings() const;

    VFTriangleMesh m_ownMesh;
    bool m_built = false;
    ScalarField* m_builtField = nullptr;
    float m_builtIso = 0.0f;
    unsigned int m_builtSteps = 0;
    unsigned int m_builtLatticeVersion = 0;
    int m_stride = 2;
    bool m_keepUnchanged = true;
};

}  // namespace vrkimplicit
