// The 3D view's camera: an eye looking at a target, with up and left vectors, a
// perspective or orthographic frustum and a viewport. It loads its matrices into
// OpenGL and answers pick rays, and offers the navigation moves the view controller
// uses (dolly, pan, orbit).
// Its scene-file record holds the view (eye, target, up, left, direction), the perspective
// flag and the frustum (field of view, near, far); aspect and viewport stay the window's.
#pragma once
#include "wml/Frame3.h"
#include "wml/Vector3.h"

namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated

namespace Wml {

class Serializer;
class SerializerRecord;
class SerializerValues;

class ExtendedWmlCamera {
public:
    // Viewport size in pixels; the frustum starts at 30 degrees, aspect width / height.
    ExtendedWmlCamera(int width, int height);
    virtual ~ExtendedWmlCamera() = default;

    // left must equal up x (target - eye); both are re-orthonormalised against the view
    // direction. An eye on the target keeps the direction left x up.
    void SetTargetFrame(const Vector3<float>& eye, const Vector3<float>& left, const Vector3<float>& up,
                        const Vector3<float>& target);

    const Vector3<float>& GetEye() const { return m_eye; }
    const Vector3<float>& GetLocation() const { return m_eye; }
    const Vector3<float>& GetTarget() const { return m_target; }
    const Vector3<float>& GetUp() const { return m_up; }
    const Vector3<float>& GetLeft() const { return m_left; }
    const Vector3<float>& GetDirection() const { return m_direction; }
    float GetTargetDistance() const { return (m_target - m_eye).Length(); }

    // Vertical field of view in degrees. Values outside sane ranges are refused (false).
    bool SetFrustum(float fovDegrees, float aspect, float nearPlane, float farPlane);
    float GetFieldOfView() const { return m_fovDegrees; }
    float GetAspect() const { return m_aspect; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }

    void SetViewPort(int x, int y, int width, int height);
    void GetViewPort(int& x, int& y, int& width, int& height) const;

    // Perspective is on at construction. The orthographic box matches the perspective
    // frustum's extent at the target, so switching keeps the object's size on screen.
    void SetUsePerspective(bool on) { m_perspective = on; }
    bool GetUsePerspective() const { return m_perspective; }

    // Column-major 4x4 matrices as OpenGL takes them.
    void GetProjectionMatrix(float m[16]) const;
    void GetViewMatrix(float m[16]) const;
    // World to camera frame (x right, up, z back toward the viewer, the eye at the origin):
    // its inverse takes camera-frame directions to the world. Equals the view matrix.
    void GetFrameMatrix(float m[16]) const;
    // The same as a frame whose rows are the camera's right, up and back axes.
    Frame3<float> GetFrame() const;

    // Sets the viewport, loads the projection, then the view into the model-view matrix
    // (left as the current matrix mode). Needs a current GL context.
    void Update() const;

    // Ray through window pixel (x, y), y counted from the top, in a window of w by h.
    // False (outputs untouched) for an empty window.
    bool GetPickRay(int x, int y, int w, int h, Vector3<float>& origin, Vector3<float>& direction) const;

    // Moves the eye toward the target (positive) or away: the distance is scaled by
    // exp(-DOLLY_RATE * amount), so equal amounts in and out cancel.
    void DollyZoom(float amount);
    // Move eye and target together along left (lateral) or up (vertical). One unit is
    // PAN_RATE times the target distance, so the scene moves alike at any zoom.
    void PanLateral(float amount);
    void PanVertical(float amount);
    // Turn the eye about the target: about the camera's up axis, or about its left axis.
    // One unit is ORBIT_RATE radians, so a drag across a typical view (the controller's
    // 0.02 per pixel) turns the camera about once around rather than three times.
    void OrbitLateral(float amount);
    void OrbitVertical(float amount);

    // Records. Keys: "Eye", "Target", "Up", "Left", "Direction" (Vector3), "Perspective" (int 0
    // or 1), "FieldOfView" (degrees), "Near", "Far" (float). A restore is all or nothing: false,
    // camera unchanged, for a missing key, the eye on the target, an up vector along the view
    // or a frustum SetFrustum refuses. A consistent record comes back bit for bit; hand-edited
    // up and left vectors are made orthonormal as SetTargetFrame does. No GL calls.
    virtual bool Store(Serializer* serializer, SerializerRecord* record) const;
    virtual bool Restore(Serializer* serializer, SerializerRecord* record);
    // A new record of OLD_RECORD_TYPE with the same keys, or null.
    virtual WmlDeprecated::SerializerRecord* StoreOld(WmlDeprecated::Serializer* serializer) const;
    virtual bool RestoreOld(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record);
    static constexpr unsigned int OLD_RECORD_TYPE = 20490;

    static constexpr float DOLLY_RATE = 0.1f;
    static constexpr float PAN_RATE = 0.1f;
    static constexpr float ORBIT_RATE = 0.3f;
    static constexpr float MIN_DISTANCE = 0.001f;

protected:
    bool StoreValues(SerializerValues& values) const;
    bool RestoreValues(const SerializerValues& values);

private:
    void Orbit(const Vector3<float>& axis, float angle);
    float OrthoHalfHeight() const;

    Vector3<float> m_eye{0.0f, 0.0f, 5.0f};
    Vector3<float> m_target{0.0f, 0.0f, 0.0f};
    Vector3<float> m_up{0.0f, 1.0f, 0.0f};
    Vector3<float> m_left{-1.0f, 0.0f, 0.0f};
    Vector3<float> m_direction{0.0f, 0.0f, -1.0f};
    float m_fovDegrees = 30.0f;
    float m_aspect = 1.0f;
    float m_near = 0.1f;
    float m_far = 100.0f;
    int m_viewport[4] = {0, 0, 1, 1};
    bool m_perspective = true;
};

}  // namespace Wml
