/*
 * Keeps keyframe channels for the float parameters and frames of the scene's objects and writes
 * interpolated values back into the scene. SetFrame, SetKeyframe, ClearKeyframe and ResetAnimation
 * each call Synchronise first. Synchronise marks every channel the scene still has with a fresh
 * stamp, adds a frame-0 key for new ones and erases the rest. It returns a LiveScene that pairs
 * channel pointers with the live objects and parameters. ApplyFrame uses FindBracket to pick the
 * keys around a frame, blends parameters linearly and orientations by slerp, and writes only what
 * changed. Key edits happen at m_currentFrame, and m_keyframes records which frames hold keys so
 * it can bound the length.
 */
#include "animation/CAnimationManager.h"

#include <QDialog>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dialogs/CSetFloatValueDialog.h"
#include "platform/CommandIds.h"
#include "sceneobjects/IParameter.h"
#include "sceneobjects/SceneObject.h"
#include "sceneobjects/SceneObjectManager.h"
#include "tools/Tool3DManager.h"
#include "wml/Quaternion.h"

namespace dravvel {

namespace {

// The keys around a frame: the last key at or before it (null when there is none) and the
// key after that one (null at the end), with the fraction t of the way between them.
template <class Value>
struct Bracket {
    const Value* before = nullptr;
    const Value* after = nullptr;
    float t = 0.0f;
};

// upper_bound gives the first key strictly after the frame, and its predecessor is the last key at
// or before it. For keys {0, 10} and frame 4, before is key 0, after is key 10 and t is 0.4. For
// frame 10, before is key 10 and after is null, so the last key holds. For a frame before every
// key, both stay null.
template <class Value>
Bracket<Value> FindBracket(const std::map<unsigned, Value>& keys, unsigned frame)
{
    Bracket<Value> bracket;
    auto next = keys.upper_bound(frame);
    if (next == keys.begin()) return bracket;
    auto previous = std::prev(next);
    bracket.before = &previous->second;
    if (next == keys.end()) return bracket;
    bracket.after = &next->second;
    // The numerator is never negative, because previous is at or before frame. The denominator is
    // positive, because map keys are distinct and next lies after previous. The division is done
    // in double before narrowing to float.
    bracket.t = float(double(frame - previous->first) / double(next->first - previous->first));
    return bracket;
}

// Turns this small leave the object alone: the key and the object already agree up to the
// rounding of the quaternion round trip.
bool IsNearIdentity(const Wml::Matrix3f& m)
{
    // This is an absolute bound on each of the nine elements, not a bound on the angle of the
    // turn.
    constexpr float kTolerance = 1e-5f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m(r, c) - (r == c ? 1.0f : 0.0f)) > kTolerance) return false;
    return true;
}

// Whether an interpolated value is a change: targets may keep a value in another form (a
// square, a reciprocal) and read it back a rounding step off, which is no change to set again.
bool Differs(float wanted, float current)
{
    // The tolerance is relative above magnitude 1 and absolute below it. For wanted 1000 a gap of
    // up to 0.001 counts as equal; for wanted 0.5 the limit is 1e-6. Because the test is written
    // as a negated <=, a NaN on either side counts as a difference.
    return !(std::fabs(wanted - current) <= 1e-6f * std::max(1.0f, std::fabs(wanted)));
}

// Erases the channels that the last synchronisation did not see.
template <class Channels>
void DropUnseen(Channels& channels, unsigned long long stamp)
{
    // erase returns the following element, so the loop stays valid while it removes entries.
    for (auto it = channels.begin(); it != channels.end();) {
        if (it->second.seen != stamp) it = channels.erase(it);
        else ++it;
    }
}

}  // namespace

CAnimationManager::CAnimationManager(vrkui::SceneObjectManager& objects) : m_objects(objects) {}

// QPointer reads null once Qt has destroyed the window along with its parent view, so this delete
// then does nothing.
CAnimationManager::~CAnimationManager() { delete m_window.data(); }

void CAnimationManager::CreateHiddenWindow(QWidget* view)
{
    // A second call does nothing, even with another view; the first window and its parent remain.
    if (m_window) return;
    m_window = new QWidget(view);
    m_window->setObjectName(QStringLiteral("Invisible CAnimationManager"));
    m_window->setWindowTitle(QStringLiteral("Invisible CAnimationManager"));
    m_window->setProperty("controlId", kHiddenWindowId);
    m_window->hide();
}

CAnimationManager::LiveScene CAnimationManager::Synchronise()
{
    // The stamp is incremented before use, so it is never 0. A freshly created Channel starts with
    // seen 0, so it can never look already seen in this pass.
    const unsigned long long stamp = ++m_synchronisation;
    LiveScene live;
    for (vrkui::SceneObject* object : m_objects.GetObjects()) {
        const unsigned id = object->GetID();
        // try_emplace leaves an existing channel untouched. Only a channel created now gets a key
        // at frame 0 holding the object's current frame.
        auto frame = m_frameChannels.try_emplace(id);
        if (frame.second) frame.first->second.keys.emplace(0u, object->GetFrame());
        frame.first->second.seen = stamp;
        // Pointers to std::map elements survive insertions and erasures of other elements.
        // DropUnseen removes only channels not stamped here, so every pointer in live stays valid.
        live.objects.emplace_back(&frame.first->second, object);

        for (vrkui::IParameter* parameter : object->GetParameterList()) {
            // Only float parameters that are not excluded from animation get channels; all other
            // parameters are ignored.
            if (parameter->GetType() != vrkui::PARAMETER_FLOAT || parameter->IsExcludedFromAnimation()) continue;
            auto channel = m_parameterChannels.try_emplace(ParameterKey{id, parameter->GetName()});
            Channel<float>& keys = channel.first->second;
            // A second parameter of the same name on one object is not a channel of its own.
            if (keys.seen == stamp) continue;
            if (channel.second) keys.keys.emplace(0u, parameter->GetFloatValue());
            keys.seen = stamp;
            live.parameters.emplace_back(&keys, parameter);
        }
    }
    // Dropping waits until the whole scene has been walked, so every channel still present has
    // already been stamped.
    DropUnseen(m_parameterChannels, stamp);
    DropUnseen(m_frameChannels, stamp);
    return live;
}

// Parameters are applied before orientations. Tool targets are refreshed afterwards, and
// m_currentFrame is updated even when nothing changed.
void CAnimationManager::ApplyFrame(const LiveScene& live, unsigned frame)
{
    for (const auto& [channel, parameter] : live.parameters) {
        const Bracket<float> bracket = FindBracket(channel->keys, frame);
        // A channel with no key at or before the frame is left as it is.
        if (!bracket.before) continue;
        float value = *bracket.before;
        // With keys 2 at frame 0 and 6 at frame 10, frame 4 gives t = 0.4 and a value of 2 × 0.6 +
        // 6 × 0.4 = 3.6.
        if (bracket.after) value = value * (1.0f - bracket.t) + *bracket.after * bracket.t;
        if (Differs(value, parameter->GetFloatValue())) parameter->SetFloatValue(value);
    }
    for (const auto& [channel, object] : live.objects) {
        const Bracket<Wml::Frame3f> bracket = FindBracket(channel->keys, frame);
        if (!bracket.before) continue;
        // Only the rotation part of the keyed frames is used here.
        Wml::Matrix3f wanted = bracket.before->GetLocalToWorld();
        if (bracket.after) {
            const Wml::Quaternionf from(wanted), to(bracket.after->GetLocalToWorld());
            wanted = Wml::Quaternionf::SlerpOf(bracket.t, from, to).ToRotationMatrix();
        }
        // The one turn that takes the current axes onto the wanted ones: Z onto the wanted Z,
        // then about that Z until X agrees. Its position stays, as Rotate turns about the
        // object's own origin.
        const Wml::Matrix3f turn = wanted * object->GetFrame().GetRotation();
        // A turn that is nearly identity is skipped, so objects already at the wanted orientation
        // are not rotated.
        if (!IsNearIdentity(turn)) object->Rotate(turn);
    }
    RefreshToolTargets();
    m_currentFrame = frame;
}

// Each call synchronises afresh, so ApplyFrame never works on pointers from an earlier scene
// state.
void CAnimationManager::SetFrame(unsigned frame) { ApplyFrame(Synchronise(), frame); }

void CAnimationManager::RefreshToolTargets()
{
    if (!m_tools) return;
    m_objects.GetSelectionTargets(m_tools->GetTargetGroup());
    m_tools->RefreshTarget();
}

void CAnimationManager::RequestRedraw()
{
    if (m_redraw) m_redraw();
}

void CAnimationManager::SetKeyframe()
{
    const LiveScene live = Synchronise();
    for (const auto& [channel, parameter] : live.parameters)
        channel->keys.insert_or_assign(m_currentFrame, parameter->GetFloatValue());
    for (const auto& [channel, object] : live.objects) channel->keys.insert_or_assign(m_currentFrame, object->GetFrame());
    m_keyframes.insert(m_currentFrame);
}

void CAnimationManager::ClearKeyframe()
{
    Synchronise();
    // Frame-0 keys are never erased, so every channel keeps a key at or before any frame. Frame 0
    // is still removed from m_keyframes.
    if (m_currentFrame != 0) {
        for (auto& entry : m_parameterChannels) entry.second.keys.erase(m_currentFrame);
        for (auto& entry : m_frameChannels) entry.second.keys.erase(m_currentFrame);
    }
    m_keyframes.erase(m_currentFrame);
}

void CAnimationManager::ResetAnimation()
{
    m_parameterChannels.clear();
    m_frameChannels.clear();
    // Synchronise rebuilds each channel with a single frame-0 key taken from the current state.
    // m_keyframes, m_frameCount and m_currentFrame keep their values.
    Synchronise();
}

// Keyframes {0, 24} give 25. An empty set gives 1.
unsigned CAnimationManager::GetMinimumLength() const { return m_keyframes.empty() ? 1u : *m_keyframes.rbegin() + 1u; }

bool CAnimationManager::SetLength(unsigned length)
{
    if (length < GetMinimumLength() || length > kMaximumFrame) return false;
    m_frameCount = length;
    return true;
}

bool CAnimationManager::SetCurrentFrame(unsigned frame)
{
    if (frame > kMaximumFrame) return false;
    // The count grows to the frame number itself: with a count of 10, frame 30 makes it 30.
    m_frameCount = std::max(m_frameCount, frame);
    SetFrame(frame);
    return true;
}

bool CAnimationManager::AskWholeNumber(const char* name, unsigned minimum, unsigned maximum, unsigned current,
                                       unsigned& answer)
{
    CSetFloatValueDialog dialog(float(minimum), float(maximum), float(current), name, true, m_window);
    if (dialog.exec() != QDialog::Accepted) return false;
    const int value = dialog.GetIntResult();
    // Negative results count as a refusal, and answer is only written on success.
    if (value < 0) return false;
    answer = unsigned(value);
    return true;
}

bool CAnimationManager::OnCommand(unsigned id)
{
    unsigned value = 0;
    switch (id) {
    case ID_ANIMATION_SET_LENGTH:
        // SetLength applies its own range check, and its result is not used here. The command
        // counts as handled whether or not the length changed.
        if (AskWholeNumber("Max Frame", GetMinimumLength(), kMaximumFrame, m_frameCount, value)) SetLength(value);
        return true;
    case ID_ANIMATION_RESET:
        ResetAnimation();
        return true;
    case ID_ANIMATION_SET_CURRENT_FRAME:
        if (AskWholeNumber("Current Frame", 0, kMaximumFrame, m_currentFrame, value) && SetCurrentFrame(value))
            RequestRedraw();
        return true;
    case ID_ANIMATION_SET_KEYFRAME:
        SetKeyframe();
        return true;
    case ID_ANIMATION_CLEAR_KEYFRAME:
        ClearKeyframe();
        return true;
    default:
        return false;
    }
}

bool CAnimationManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    // Every id from ID_ANIMATION_SET_LENGTH to ID_ANIMATION_CLEAR_KEYFRAME, inclusive, is claimed,
    // and state is left untouched.
    return id >= ID_ANIMATION_SET_LENGTH && id <= ID_ANIMATION_CLEAR_KEYFRAME;
}

bool CAnimationManager::GetParameterKeys(unsigned objectId, const std::string& parameter,
                                         std::map<unsigned, float>& keys) const
{
    auto it = m_parameterChannels.find(ParameterKey{objectId, parameter});
    if (it == m_parameterChannels.end()) return false;
    // The keys are copied out; keys is only written when the channel exists.
    keys = it->second.keys;
    return true;
}

bool CAnimationManager::GetFrameKeys(unsigned objectId, std::map<unsigned, Wml::Frame3f>& keys) const
{
    auto it = m_frameChannels.find(objectId);
    if (it == m_frameChannels.end()) return false;
    keys = it->second.keys;
    return true;
}

}  // namespace dravvel
