/*
 * Turns camera gestures and preset requests into calls on a borrowed camera, then tells the
 * registered view listeners through NotifyViewChanged that the view changed. Each motion method
 * calls the camera only when one was given, but notifies even without one. All presets go through
 * SetPreset, which keeps the camera's target and distance and replaces only the eye direction and
 * the left and up axes.
 */
#include "shell/CViewController.h"

#include <algorithm>

#include "wml/ExtendedWmlCamera.h"
#include "wml/Frame3.h"
#include "wml/Matrix3.h"

using Wml::Vector3;

CViewController::CViewController(Wml::ExtendedWmlCamera* camera) : m_camera(camera) {}

void CViewController::AddViewListener(IViewListener* listener)
{
    // Null and already-registered listeners are ignored, so a listener is told at most once per
    // notification.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CViewController::RemoveViewListener(IViewListener* listener) { std::erase(m_listeners, listener); }

void CViewController::NotifyViewChanged()
{
    // Copy: a listener may add or remove listeners while being told; one removed before
    // its turn is not told.
    const std::vector<IViewListener*> listeners = m_listeners;
    for (IViewListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) listener->OnViewChanged();
}

void CViewController::Update()
{
    if (m_camera) m_camera->Update();
    NotifyViewChanged();
}

void CViewController::Zoom(float a, float b)
{
    // The two amounts are summed into one dolly step; Zoom(3, -1) dollies by 2.
    if (m_camera) m_camera->DollyZoom(a + b);
    NotifyViewChanged();
}

void CViewController::Pan(float dx, float dy)
{
    if (m_camera) {
        m_camera->PanLateral(dx);
        m_camera->PanVertical(dy);
    }
    NotifyViewChanged();
}

void CViewController::Orbit(float dx, float dy)
{
    if (m_camera) {
        // Both amounts are negated before they reach the camera, so Orbit(10, 0) calls
        // OrbitLateral(-10).
        m_camera->OrbitLateral(-dx);
        m_camera->OrbitVertical(-dy);
    }
    NotifyViewChanged();
}

// eye = t + d * (eyeX, eyeY, eyeZ); left and up as given.
void CViewController::SetPreset(float eyeX, float eyeY, float eyeZ, float leftX, float leftY, float leftZ, float upX,
                                float upY, float upZ)
{
    if (m_camera) {
        const Vector3<float> t = m_camera->GetTarget();
        const float d = m_camera->GetTargetDistance();
        // Example: with the target at (1,0,0) and distance 4, SetRightView puts the eye at
        // (5,0,0), still aimed at (1,0,0).
        m_camera->SetTargetFrame(t + Vector3<float>(eyeX, eyeY, eyeZ) * d, Vector3<float>(leftX, leftY, leftZ),
                                 Vector3<float>(upX, upY, upZ), t);
    }
    NotifyViewChanged();
}

void CViewController::SetLeftView() { SetPreset(-1, 0, 0, 0, 0, -1, 0, 1, 0); }
void CViewController::SetRightView() { SetPreset(1, 0, 0, 0, 0, 1, 0, 1, 0); }
void CViewController::SetTopView() { SetPreset(0, 1, 0, -1, 0, 0, 0, 0, -1); }
// Looking up along +Y with Z as up: left = Z x Y = -X.
void CViewController::SetBottomView() { SetPreset(0, -1, 0, -1, 0, 0, 0, 0, 1); }
void CViewController::SetFrontView() { SetPreset(0, 0, 1, -1, 0, 0, 0, 1, 0); }
void CViewController::SetBackView() { SetPreset(0, 0, -1, 1, 0, 0, 0, 1, 0); }

void CViewController::SetThreeQuarterView()
{
    const float quarter = 0.25f * Wml::Math<float>::PI;
    Wml::Frame3<float> frame;
    // Two 45-degree rotations, about X and then about Y; the frame's third axis, negated, becomes
    // the eye direction, its first axis the left vector and its second the up vector.
    frame.Rotate(Wml::Matrix3<float>(Vector3<float>::UNIT_X, quarter), true);
    frame.Rotate(Wml::Matrix3<float>(Vector3<float>::UNIT_Y, quarter), true);
    const Vector3<float> a0 = frame.Axis(0), a1 = frame.Axis(1), a2 = frame.Axis(2);
    SetPreset(-a2.X(), -a2.Y(), -a2.Z(), a0.X(), a0.Y(), a0.Z(), a1.X(), a1.Y(), a1.Z());
}
