/*
 * Wires a 3D view to the auxiliary windows held in its managers. Two key actions sample or
 * ray-trace the scene's root field, and two Window-menu commands show the field-image or
 * ray-traced window and report whether it is visible. Every handler reads
 * view.Managers().auxiliaryWindows when it runs, not when it is installed. A view without that
 * slot therefore ignores the keys and shows the commands disabled.
 */
#include "auxviews/AuxiliaryViewCommands.h"

#include "auxviews/AuxiliaryWindows.h"
#include "auxviews/CFieldImageView.h"
#include "auxviews/CRayTracedView.h"
#include "auxviews/FieldSampling.h"
#include "platform/CommandIds.h"
#include "platform/MessageBox.h"
#include "shell/CStandard3DView.h"
#include "shell/ViewManagers.h"
#include "vrkimplicit/ScalarField.h"

namespace dravvel {

void ComputeFieldImage(CStandard3DView& view, vrkimplicit::ScalarField* field)
{
    AuxiliaryWindows* windows = view.Managers().auxiliaryWindows;
    CFieldImageView* fieldView = windows ? windows->GetFieldImageView() : nullptr;
    if (!fieldView) return;
    // With a null field the box stays default-constructed; Compute draws black for a null field
    // whatever the box.
    Wml::AxisAlignedBox3f box;
    if (field) field->FieldBounds(box);
    fieldView->Compute(field, box);
}

bool AskAndRayTrace(CStandard3DView& view, vrkimplicit::ScalarField* field)
{
    const MessageAnswer answer =
        ShowMessageBox("Do you really want to raytrace? It will take a long time, and the results are not very nice...",
                       "Are you sure?", MessageButtons::YesNo, MessageIcon::Question, &view);
    if (answer != MessageAnswer::Yes) return false;
    AuxiliaryWindows* windows = view.Managers().auxiliaryWindows;
    CRayTracedView* rayView = windows ? windows->GetRayTracedView() : nullptr;
    // The question comes before these checks, so answering Yes can still return false when the
    // window, field or camera is missing.
    if (!rayView || !field || !view.GetCamera()) return false;
    // The trace runs inside WithConcurrentReads on the field, and its result becomes the return
    // value.
    return WithConcurrentReads(*field, [&](vrkimplicit::ScalarField& f) { return rayView->Trace(f, *view.GetCamera()); });
}

void InstallAuxiliaryViewKeys(CStandard3DView& view, RootFieldSource rootField)
{
    // Both lambdas capture the view by reference, so they must not outlive it. rootField is called
    // on each key press, so the current scene's field is used.
    view.SetKeyAction('r', [&view, rootField] { ComputeFieldImage(view, rootField ? rootField() : nullptr); });
    view.SetKeyAction('z', [&view, rootField] { AskAndRayTrace(view, rootField ? rootField() : nullptr); });
}

void InstallAuxiliaryViewCommands(CStandard3DView& view)
{
    // Kinds 0 and 2 are the numbers AuxiliaryWindows::Show and IsVisible accept. kind is copied
    // into k because the bound element belongs to a temporary list that ends with the loop, while
    // the lambdas live on.
    for (const auto& [id, kind] : {std::pair<unsigned, int>{ID_WINDOW_FIELD_IMAGE, 0}, {ID_WINDOW_RAYTRACE, 2}}) {
        const int k = kind;
        view.SetViewCommand(id, {[&view, k] {
                                     AuxiliaryWindows* windows = view.Managers().auxiliaryWindows;
                                     if (!windows) return false;
                                     windows->Show(k);
                                     return true;
                                 },
                                 [&view, k](CommandUIState& state) {
                                     AuxiliaryWindows* windows = view.Managers().auxiliaryWindows;
                                     state.Enable(windows != nullptr);
                                     state.SetCheck(windows && windows->IsVisible(k));
                                 }});
    }
}

}  // namespace dravvel
