// The texture actions offered on the sketch manager's suggestion toolbar after a stroke: crop,
// blur and blur a region of the selected patch's texture, create, copy and paste patches,
// cut a region into the clipboard, and lay surface lines along the stroke.
#pragma once
#include "hud/HUDEventHandler.h"

namespace dravvel {

class CTextureManager;
class StrokeAnalysis;

enum class TextureSketchAction {
    CropPatch = 0,
    BlurPatch = 1,
    BlurRegion = 2,
    CreatePatch = 3,
    CopyPatch = 4,
    CutRegion = 5,
    PasteRegion = 6,
    VectorStroke = 7,
    VectorPolyLine = 8,
};
inline constexpr int kTextureSketchActionCount = 9;

struct TextureSketchActionButton {
    const char* name;
    const char* icon;
};
extern const TextureSketchActionButton kTextureSketchActionButtons[kTextureSketchActionCount];

class TextureSketchActionButtonHandler : public vrkui::HUDButtonEventHandler {
public:
    TextureSketchActionButtonHandler(CTextureManager* manager, int action) : m_manager(manager), m_action(action) {}
    void OnActivate() override;
    int GetAction() const { return m_action; }

private:
    CTextureManager* m_manager;
    int m_action;
};

}  // namespace dravvel
