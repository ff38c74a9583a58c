// A component that puts its own buttons on the sketch manager's suggestion toolbar after each
// stroke (the sketch manager itself, the texture manager).
#pragma once

namespace vrkui {
class HUDItem;
}

namespace dravvel {

class CSketchManager;
class StrokeAnalysis;

class ISketchInterfaceComponent {
public:
    virtual ~ISketchInterfaceComponent() = default;
    // True when the component takes the toolbar alone after the current stroke.
    virtual bool ClaimsSuggestions() = 0;
    // Adds the component's buttons for the analysed sketch (AddSuggestionButton).
    virtual void OfferSuggestions(StrokeAnalysis& analysis) = 0;

    // Appends an item to the suggestion toolbar of the manager this component is registered
    // with (nothing before it is registered).
    void AddSuggestionButton(vrkui::HUDItem* item);
    // That manager's last analysis; null before registration.
    StrokeAnalysis* GetStrokeAnalysis();

    CSketchManager* GetSketchManager() const { return m_sketchManager; }

private:
    friend class CSketchManager;
    CSketchManager* m_sketchManager = nullptr;
};

}  // namespace dravvel
