// Scene objects that carry surface patches: a decal (a piece of the surface mesh around a
// frame, with its own texture coordinates and texture) and its line kind, a textured stroke
// laid on the surface. Patches are recomputed lazily: any change marks the object not up to
// date, and the next draw asks its controller (the texture manager) to recompute it. The
// controller is told when an object dies, so no list of it keeps a dangling pointer.
#pragma once
#include <memory>

#include "sceneobjects/GenericParameter.h"
#include "sceneobjects/SceneObject.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"
#include "wml/Frame3.h"
#include "wml/Matrix3.h"
#include "wml/Vector2.h"

class GLTexture;
namespace Wml {
class SerializerValues;
}
namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated
namespace vrkimplicit {
class SurfacePatch;
}
namespace vrkbt {
class BlobTreeNode;
}

namespace vrkui_tex {

class SurfacePatchSceneObject;

class ISurfacePatchController {
public:
    virtual ~ISurfacePatchController() = default;
    virtual void PatchChanged(SurfacePatchSceneObject* patch) = 0;
    virtual void UpdatePatch(SurfacePatchSceneObject* patch) = 0;
    // The object is being destroyed (by whatever path); forget every reference to it.
    virtual void PatchDestroyed(SurfacePatchSceneObject* patch) {}
};

// Where a baked patch sits relative to the primitive it was baked to.
struct PatchMigrationData {
    vrkbt::BlobTreeNode* primitive = nullptr;  // none: not baked
    Wml::Vector3f centreInPrimitive = Wml::Vector3f::ZERO;
    Wml::Frame3f frameAtBaking;
    Wml::Matrix3f alignment = Wml::Matrix3f::IDENTITY;
};

class SurfacePatchSceneObject : public vrkui::SceneObject {
public:
    static constexpr float kMinimumRadius = 0.05f;
    static constexpr unsigned kLargestListedMesh = 4999;  // more vertices: drawn without a display list
    static constexpr unsigned kLegacyRecordTypeBase = 2000;

    // Takes the patch over (null makes an empty one).
    SurfacePatchSceneObject(vrkimplicit::SurfacePatch* patch, ISurfacePatchController* controller, int recordKind = 0);
    ~SurfacePatchSceneObject() override;

    // Slots after the scene object's.
    virtual void ApplyTextureTransform() {}
    virtual int GetControlPointCount() const { return 0; }
    virtual bool GetControlPoint(int index, Wml::Vector3f& point) const { return false; }
    virtual void SetControlPoint(int index, const Wml::Vector3f& point, bool recompute) {}
    // The two-argument form has no meaning for any patch: logged, nothing changes.
    virtual void SetControlPoint(int index, const Wml::Vector3f& point);
    virtual void RefreshControlPoints() {}
    virtual bool RestoreLegacy(WmlDeprecated::SerializerRecord* record, WmlDeprecated::Serializer* serializer);
    virtual WmlDeprecated::SerializerRecord* StoreLegacy(WmlDeprecated::Serializer* serializer);

    // SceneObject
    Wml::Frame3f GetFrame() override;
    // Absolute only: the frame's origin moves to v; a relative translation is ignored.
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    bool SupportsTool(const std::string& toolName) override;
    const char* GetTypeName() const override { return "SurfaceDecal"; }
    // Patches are picked through the texture manager and drawn by it.
    vrkui::SceneObject* HitTest(const Wml::Ray3f&, float&) override { return nullptr; }
    void Render(bool) override {}
    bool Store(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;

    // Drawing (the texture manager calls it): brings the patch up to date, then draws it.
    void Draw(int environmentMode, bool textured);
    // Recomputes through the controller when needed and refreshes the display list.
    void BringUpToDate();
    void ReleaseGL();

    // Negates axis 0 or 1 of the frame.
    void Mirror(int axis);
    // radius += amount, never below kMinimumRadius.
    void Resize(float amount);
    void SetRadius(float radius);
    float GetRadius() const;
    // Handle i's deformed position becomes q's texture coordinate; the deformer switches on.
    void SetDeformationHandle(unsigned index, const Wml::Vector3f& q);
    // The surface point of handle i's initial texture coordinate.
    Wml::Vector3f GetHandlePosition(unsigned index) const;

    // Marks the object not up to date and tells the controller.
    void MarkChanged();
    void Invalidate() { m_upToDate = false; }
    bool IsUpToDate() const { return m_upToDate; }

    vrkimplicit::SurfacePatch& GetPatch() { return *m_patch; }
    ISurfacePatchController* GetController() const { return m_controller; }
    void SetController(ISurfacePatchController* controller) { m_controller = controller; }
    int GetRecordKind() const { return m_recordKind; }
    GLTexture* GetTexture() const { return m_texture; }
    void SetTexture(GLTexture* texture) { m_texture = texture; }
    // The texture id the last restored record named (-1 when none).
    int GetStoredTextureID() const { return m_storedTextureID; }
    int GetPatchType() const { return m_patchType; }
    void SetPatchType(int type);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsDeformerEnabled() const { return m_deformerEnabled; }
    void SetDeformerEnabled(bool enabled);
    vrkimplicit::ThinPlateSplineDeformer2D& GetDeformer() { return m_deformer; }
    bool IsDisplayListValid() const { return m_listValid; }
    PatchMigrationData& GetMigrationData() { return m_migration; }

protected:
    void SetFrame(const Wml::Frame3f& frame);
    void StoreValues(Wml::SerializerValues& record);
    bool RestoreValues(const Wml::SerializerValues& record);
    void ResetHandles();

private:
    void DrawMesh(bool withTextureCoordinates);

    std::unique_ptr<vrkimplicit::SurfacePatch> m_patch;
    ISurfacePatchController* m_controller;
    int m_recordKind;
    GLTexture* m_texture = nullptr;
    int m_storedTextureID = -1;
    int m_patchType = 0;
    bool m_upToDate = false;
    unsigned m_displayList = 0;
    bool m_listValid = false;
    vrkimplicit::ThinPlateSplineDeformer2D m_deformer;
    bool m_deformerEnabled = false;
    bool m_visible = true;
    PatchMigrationData m_migration;
};

// A textured stroke on the surface from control point 0 to control point 1.
class SurfaceLineSceneObject : public SurfacePatchSceneObject {
public:
    SurfaceLineSceneObject(vrkimplicit::SurfacePatch* patch, ISurfacePatchController* controller, int recordKind = 0);

    void ApplyTextureTransform() override;
    int GetControlPointCount() const override { return 2; }
    bool GetControlPoint(int index, Wml::Vector3f& point) const override;
    void SetControlPoint(int index, const Wml::Vector3f& point, bool recompute) override;
    using SurfacePatchSceneObject::SetControlPoint;

    bool SupportsTool(const std::string& toolName) override { return toolName == "SurfaceVectorEditing"; }
    const char* GetTypeName() const override { return "SurfaceVectorLine"; }

    float GetWidth() const { return m_width; }
    // The scene redraws through the change notice.
    void SetWidth(float width);
    float GetLengthScale() const { return m_lengthScale; }
    void SetLengthScale(float scale) { m_lengthScale = scale; }
    GLTexture* GetStrokeTexture() const { return m_strokeTexture; }
    void SetStrokeTexture(GLTexture* texture) { m_strokeTexture = texture; }
    const Wml::Vector2f& GetStartUV() const { return m_startUV; }
    const Wml::Vector2f& GetEndUV() const { return m_endUV; }

private:
    Wml::Vector2f m_startUV{0.5f, 0.5f};
    Wml::Vector2f m_endUV{1.0f, 0.5f};
    Wml::Vector3f m_start = Wml::Vector3f::ZERO;
    Wml::Vector3f m_end = Wml::Vector3f::ZERO;
    float m_width = 1.0f;
    float m_lengthScale = 1.0f;
    GLTexture* m_strokeTexture = nullptr;
};

// "Width" of a surface line, 0.01 to 10000.
class SurfaceLineParameter_Width : public vrkui::GenericFloatParameter {
public:
    explicit SurfaceLineParameter_Width(SurfaceLineSceneObject* line);
    void GetRange(float& minimum, float& maximum) override;
    void ApplyValue(float value) override;
    float ReadValue() override;

private:
    SurfaceLineSceneObject* m_line;
};

}  // namespace vrkui_tex
