// Keyframe animation of one view's scene. Every float parameter of every registered scene
// object is a channel of keys interpolated linearly; every object's frame is a channel whose
// orientation is interpolated spherically. Channels are keyed by the object's ID and the
// parameter's name, never by address: IDs are never reused, so an object made later at a
// freed address starts with its own keys, and an object restored with its ID keeps its keys.
// The channels fill lazily: every operation first synchronises them with the scene (new
// objects and parameters get one key at frame 0 holding their current state; channels of
// objects and parameters that left the scene are dropped). Channels are not saved.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/CommandTarget.h"
#include "shell/IAnimationTimeline.h"
#include "wml/Frame3.h"



namespace vrkui {
class IParameter;
class SceneObject;
class SceneObjectManager;
class Tool3DManager;
}  // namespace vrkui

namespace dravvel {

class CAnimationManager : public CommandTarget, public IAnimationTimeline {
public:
    static constexpr unsigned kHiddenWindowId = 12438;
    static constexpr unsigned kMaximumFrame = 65536;

    // The scene's object manager (not owned) whose objects are animated.
    explicit CAnimationManager(vrkui::SceneObjectManager& objects);
    ~CAnimationManager() override;
    CAnimationManager(const CAnimationManager&) = delete;
    CAnimationManager& operator=(const CAnimationManager&) = delete;

    // The hidden child window that parents the value dialogs ("Invisible CAnimationManager").
    void CreateHiddenWindow(QWidget* view);
    QWidget* GetHiddenWindow() const { return m_window; }
    // The view's tool manager (not owned): its targets follow the objects after a frame is
    // applied. It must outlive the manager or be unset first.
    void SetToolManager(vrkui::Tool3DManager* tools) { m_tools = tools; }
    // Asked for after a command changed what the view shows.
    void SetRedrawRequest(std::function<void()> redraw) { m_redraw = std::move(redraw); }

    // IAnimationTimeline.
    unsigned GetFrameCount() const override { return m_frameCount; }
    unsigned GetCurrentFrame() const override { return m_currentFrame; }
    // Synchronises, then sets every parameter whose interpolated value differs from its
    // current one and turns every object whose interpolated orientation differs from its
    // current one (about its own origin, so its position stays); objects and parameters
    // already right are not touched and report nothing.
    void SetFrame(unsigned frame) override;

    const std::set<unsigned>& GetKeyframes() const { return m_keyframes; }

    // The menu operations; the dialogs' answers come in as values.
    void SetKeyframe();
    void ClearKeyframe();
    void ResetAnimation();
    // The smallest length "Set Length" accepts: the largest keyframe number plus 1.
    unsigned GetMinimumLength() const;
    // False, changing nothing, outside [GetMinimumLength(), kMaximumFrame].
    bool SetLength(unsigned length);
    // False, changing nothing, beyond kMaximumFrame; the length grows to the frame if shorter.
    bool SetCurrentFrame(unsigned frame);

    // Commands: "Set Length", "Reset Animation", "Set Current Frame", "Set Keyframe",
    // "Clear Keyframe" (the value questions use the modal value dialog in whole numbers).
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

    // Channel contents, for inspection: the keys of an object's parameter or frame.
    bool GetParameterKeys(unsigned objectId, const std::string& parameter, std::map<unsigned, float>& keys) const;
    bool GetFrameKeys(unsigned objectId, std::map<unsigned, Wml::Frame3f>& keys) const;
    std::size_t GetParameterChannelCount() const { return m_parameterChannels.size(); }
    std::size_t GetFrameChannelCount() const { return m_frameChannels.size(); }

private:
    struct ParameterKey {
        unsigned objectId;
        std::string name;
        bool operator<(const ParameterKey& o) const
        {
            return objectId != o.objectId ? objectId < o.objectId : name < o.name;
        }
    };
    template <class Value>
    struct Channel {
        std::map<unsigned, Value> keys;
        unsigned long long seen = 0;
    };
    using ParameterChannels = std::map<ParameterKey, Channel<float>>;
    using FrameChannels = std::map<unsigned, Channel<Wml::Frame3f>>;
    // What one synchronisation found in the scene, valid until the scene changes.
    struct LiveScene {
        std::vector<std::pair<Channel<float>*, vrkui::IParameter*>> parameters;
        std::vector<std::pair<Channel<Wml::Frame3f>*, vrkui::SceneObject*>> objects;
    };

    LiveScene Synchronise();
    void ApplyFrame(const LiveScene& live, unsigned frame);
    void RefreshToolTargets();
    void RequestRedraw();
    // The modal value dialog in whole numbers; false when cancelled.
    bool AskWholeNumber(const char* name, unsigned minimum, unsigned maximum, unsigned current, unsigned& answer);

    vrkui::SceneObjectManager& m_objects;
    vrkui::Tool3DManager* m_tools = nullptr;
    std::function<void()> m_redraw;
    QPointer<QWidget> m_window;

    unsigned m_frameCount = 1;
    unsigned m_currentFrame = 0;
    std::set<unsigned> m_keyframes;
    ParameterChannels m_parameterChannels;
    FrameChannels m_frameChannels;
    unsigned long long m_synchronisation = 0;
};

}  // namespace dravvel
