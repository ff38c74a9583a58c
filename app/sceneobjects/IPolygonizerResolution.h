// The two resolution steps the HUD resolution button needs from whoever meshes the scene.
// With multiply, the cell size is multiplied by the factor; otherwise the factor is
// subtracted (Down) or added (Up). The implementer keeps the cell size above its floor.
#pragma once

namespace dravvel {

class IPolygonizerResolution {
public:
    virtual ~IPolygonizerResolution() = default;
    virtual void ScaleCellSizeDown(float factor, bool multiply) = 0;
    virtual void ScaleCellSizeUp(float factor, bool multiply) = 0;
};

}  // namespace dravvel
