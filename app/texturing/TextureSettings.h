// The texture manager's menu switches and the values of its settings dialog, with their
// initial values. Patch computation reads them; the manager and the dialog write them.
#pragma once

namespace dravvel {

struct TextureSettings {
    // Menu switches.
    bool showTexturePatches = true;
    bool showLastMeshParameterization = false;
    bool enablePatchMigration = false;
    bool useBakedPositions = true;  // only meaningful with migration
    bool modulateVisibilityWithLight = false;
    bool detectWrappedDecals = false;
    bool repairWrappedDecals = false;
    bool colourDecals = false;
    float hybridDecalThreshold = 0.2f;

    // The settings dialog.
    float particleSpacing = 0.1f;  // "Spacing:"
    float fallbackStep = 0.1f;     // used while no mesh edge length is known
    bool curvatureWeights = false;
    float curvatureWeight = -0.1f;
    bool curvatureStop = false;
    float curvatureThreshold = 1.0f;
    float patchRadius = 0.3f;  // "Max Distance Range"; 0 means the particle system's maximum distance
    bool chamferSDT = true;
    bool accumulatePoints = false;
    bool setVertexColors = false;
    bool colorVoronoiRegions = false;
    bool sinModulate = false;
    float sinModulationFactor = 11.0f;
    bool applyCheckerboard = false;
    bool showSurfacePoints = false;
    bool showSurfaceInfo = false;
    bool applyLinfNorm = false;
};

}  // namespace dravvel
