// Animated camera move: eye and target go in straight lines to their new places while
// the camera's orientation turns by spherical interpolation, in a fixed number of steps.
#pragma once
#include "wml/Quaternion.h"
#include "wml/Vector3.h"

namespace Wml {

class ExtendedWmlCamera;

class SmoothCameraInterpolator {
public:
    // The camera is not owned and must outlive the interpolator. The end orientation looks
    // from the new eye at the new target, keeping the camera's up as far as possible.
    SmoothCameraInterpolator(ExtendedWmlCamera* camera, const Vector3<float>& eye, const Vector3<float>& target,
                             int steps);

    // Moves the camera one step; false once the move is complete (the call that reaches the
    // end, and every call after it, answers false).
    bool RunSlerpStep();

    int GetStep() const { return m_step; }
    int GetStepCount() const { return m_steps; }
    bool IsDone() const { return m_step >= m_steps; }

private:
    ExtendedWmlCamera* m_camera;
    Vector3<float> m_startEye, m_startTarget, m_endEye, m_endTarget;
    Quaternion<float> m_startRotation, m_endRotation;
    int m_steps;
    int m_step = 0;
};

}  // namespace Wml
