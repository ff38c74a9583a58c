// The polygonizer settings of a scene's surface, and their defaults. Free of widgets, so the
// command line meshes with exactly the defaults the program starts with.
#pragma once

namespace dravvel {

struct PolygonizerSettings {
    float isoValue = 0.5f;
    float cellSize = 0.1f;               // never below kMinCellSize
    bool controlGridResolution = false;  // a cell count along the bounds instead of the cell size
    unsigned cellCount = 0;
    unsigned edgeBisections = 8;
    bool extendedMarchingCubes = false;  // sharp features in the full polygonizer
    bool alwaysQuickRefine = false;      // refine every freshly polygonized full mesh
    int algorithm = 0;                   // CSurfaceManager::Algorithm; marching cubes

    static constexpr float kMinCellSize = 0.001f;
};

}  // namespace dravvel
