/*
 * Builds a small test world in which a scene manager is wired to a camera, both manipulation tools
 * and a notification recorder. The constructor also replaces the platform's message box and file
 * dialog with answerers that record each request; the file answerer hands out queued answers first
 * in, first out. The destructor undoes these hooks before the members die. Free helpers project
 * world points to pixels with the camera's own matrices, and check that blob tree nodes and scene
 * objects form the same tree.
 */
#include "scene/scene_fixture.h"

#include <cmath>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/Polygon2D.h"

namespace scenetest {

World::World() : camera(640, 480)
{
    camera.SetTargetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    // The aspect ratio matches the 640 x 480 size given to the camera, which PixelOf also assumes.
    camera.SetFrustum(30.0f, 640.0f / 480.0f, 0.1f, 100.0f);
    tools.SetCamera(&camera);
    tools.AddTool(&translation);
    tools.AddTool(&rotation);
    // Selection is by name, so it must come after both tools are added.
    tools.SelectTool("Translation3D");
    scene.SetToolManager(&tools);
    tools.AddToolActionListener(&scene);
    scene.AddChangeListener(&recorder);
    // Every message box is answered Ok at once, so no test blocks on a dialog.
    dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
        messages.push_back(request.text.toStdString());
        return dravvel::MessageAnswer::Ok;
    });
    dravvel::SetFileDialogResponder([this](const dravvel::FileDialogRequest& request) {
        fileQuestions.push_back(request);
        // With no queued answer the dialog returns an empty list, which Answer treats as a cancel.
        if (fileAnswers.empty()) return QStringList();
        QStringList answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    });
}

World::~World()
{
    // The responders capture this, so they are cleared first; a later message box would otherwise
    // call into a destroyed World.
    dravvel::SetMessageResponder({});
    dravvel::SetFileDialogResponder({});
    // Members are destroyed in reverse order, so the scene dies before the tools; unlinking here
    // keeps the tools from holding a dangling listener.
    tools.RemoveToolActionListener(&scene);
    tools.ClearTargets();
}

vrkui_bt::BlobTreeNodeSceneObject* World::Make(int code, vrkui_bt::BlobTreeNodeSceneObject* parent)
{
    return scene.CreateNode(code, parent ? parent : Root());
}

Wml::Vector2<float> World::PixelOf(const Wml::Vector3f& p) const
{
    float view[16], projection[16];
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(projection);
    auto apply = [](const float m[16], const float in[4], float out[4]) {
        // The matrices are column-major: element (row r, column c) sits at m[4c + r].
        for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
    };
    const float world[4] = {p.X(), p.Y(), p.Z(), 1.0f};
    float eye[4], clip[4];
    apply(view, world, eye);
    apply(projection, eye, clip);
    // The camera's pick ray at column x, top row r passes through NDC (2x/w - 1, 1 - 2r/h).
    const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * 640.0f;
    const float top = (1.0f - clip[1] / clip[3]) * 0.5f * 480.0f;
    // Rows are flipped to count from the bottom; NDC (0, 0) gives top 240 and so returns (320,
    // 239).
    return {x, 480.0f - 1.0f - top};
}

vrkimplicit::ScalarField2D* NewSquareTemplate(float half)
{
    // The corners run counterclockwise; the default half of 0.4 makes a square with side 0.8.
    return new vrkimplicit::Polygon2D(std::vector<Wml::Vector2f>{{-half, -half}, {half, -half}, {half, half}, {-half, half}});
}

bool TreesAgree(vrkui_bt::BlobTreeNodeSceneObject* object)
{
    // A leaf node has nothing to compare, so its scene children are not checked.
    if (!object->GetNode()->IsCompositionNode()) return true;
    auto* node = static_cast<vrkbt::CompositionNode*>(object->GetNode());
    const auto& children = object->GetChildren();
    if (node->GetNumChildren() != children.size()) return false;
    for (unsigned i = 0; i < children.size(); ++i) {
        auto* child = dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(children[i]);
        // Checks each child's slot order, its back link to this object, and then its own subtree.
        if (!child || node->GetChild(i) != child->GetNode() || child->GetParent() != object || !TreesAgree(child))
            return false;
    }
    return true;
}

}  // namespace scenetest
