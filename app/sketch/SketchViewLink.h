// Ties one 3D view to the process's sketch manager. The view binds the manager when it gets
// the focus or hands it a gesture, so strokes are analysed with this view's camera and scene
// and drawn only here; when the view dies the link unbinds it and unregisters itself. It also
// passes the manager's notifications on as redraws of the view.
#pragma once
#include <QObject>

#include <memory>

#include "sceneobjects/IChangeListener.h"
#include "sketch/IGestureEventListener.h"

class CStandard3DView;

namespace dravvel {

class CSketchManager;
class ISketchScene;

class SketchViewLink : public QObject, public vrkui::IGestureEventListener, public IChangeListener {
public:
    // Neither is owned; the view owns the link, the manager outlives every view.
    SketchViewLink(CStandard3DView& view, CSketchManager& sketch);
    ~SketchViewLink() override;
    SketchViewLink(const SketchViewLink&) = delete;
    SketchViewLink& operator=(const SketchViewLink&) = delete;

    // The scene that strokes over this view are analysed against (null: nothing to hit),
    // owned by the link so that it outlives the binding.
    void SetScene(std::unique_ptr<ISketchScene> scene);

    // This view becomes the sketch manager's (its camera, scene and drawing area).
    void Bind();
    bool IsBound() const;
    // The strokes and polyline, when this view is the bound one.
    void Draw();
    // The drawing area, when this view is the bound one.
    void Resize(int width, int height);

    // Gestures go to the sketch manager once this view is bound.
    bool OnTapGesture(const Wml::Vector2<float>& point) override;
    bool OnLineGesture(const Wml::Vector2<float> ends[2]) override;
    bool OnVGesture(const Wml::Vector2<float> ends[2]) override;
    bool OnScribbleGesture(const Wml::Box2<float>& box) override;
    bool OnStrokeGesture(vrkui::GestureStroke* stroke) override;

    // The sketch changed: the view redraws.
    void OnSketchChanged() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ISketchScene> m_scene;
    CStandard3DView& m_view;
    CSketchManager& m_sketch;
};

}  // namespace dravvel
