// A scene manager wired as a view wires it (tool manager with both tools on a 640 x 480
// camera), a recorder of its notifications, and answered message boxes and file questions.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "platform/FileDialog.h"
#include "scene/CSceneManager.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/LocalTranslationTool3D.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

namespace scenetest {

// Each notification by name, in the order received.
struct Recorder : IChangeListener {
    std::vector<std::string> calls;
    void OnSceneChanged() override { calls.push_back("Scene"); }
    void OnSketchChanged() override { calls.push_back("Sketch"); }
    void OnSelectionChanged(const Selection&) override { calls.push_back("Selection"); }
    void OnSelectionPicked(const Selection&) override { calls.push_back("Picked"); }
    void OnSelectionModified(const Selection&) override { calls.push_back("Modified"); }
    void OnTreeStructureChanged() override { calls.push_back("Tree"); }
    void OnRedrawRequested() override { calls.push_back("Redraw"); }
    void OnCuttingPlaneSet(const Wml::Frame3f&) override { calls.push_back("CutSet"); }
    void OnCuttingPlaneCleared() override { calls.push_back("CutCleared"); }
};

struct World {
    World();
    ~World();

    // A node of the code under `parent` (the root when null), selected alone.
    vrkui_bt::BlobTreeNodeSceneObject* Make(int code, vrkui_bt::BlobTreeNodeSceneObject* parent = nullptr);
    vrkui_bt::BlobTreeNodeSceneObject* Root() { return scene.GetRootSceneObject(); }
    // The pixel (row from the bottom) where the camera sees a world point.
    Wml::Vector2<float> PixelOf(const Wml::Vector3f& p) const;
    // The next file questions get these answers (an empty list is a cancel).
    void Answer(std::vector<QStringList> answers) { fileAnswers.assign(answers.begin(), answers.end()); }

    Wml::ExtendedWmlCamera camera;
    vrkui::LocalTranslationTool3D translation;
    vrkui::LocalRotationTool3D rotation;
    vrkui::Tool3DManager tools;
    dravvel::CSceneManager scene;
    Recorder recorder;
    std::vector<std::string> messages;  // texts of the message boxes shown
    std::deque<QStringList> fileAnswers;
    std::vector<dravvel::FileDialogRequest> fileQuestions;
};

// A small square template (owned by the caller until handed over).
vrkimplicit::ScalarField2D* NewSquareTemplate(float half = 0.4f);

// Whether the object's node sits in its parent's node at the same place as in the scene
// objects' tree, for every node below `object`.
bool TreesAgree(vrkui_bt::BlobTreeNodeSceneObject* object);

}  // namespace scenetest
