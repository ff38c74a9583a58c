/*
 * Turns a remembered scalar field and box into a displayed image in two stages. Recompute samples
 * the chosen plane at the current size and type into raw samples and field values. Redraw then
 * converts those into the bitmap using the style switches. Size, plane and type setters call
 * Recompute, while the style switches call only Redraw; both stages do nothing until the first
 * Compute. Menu ids map to setters and to check marks through the same lookup helpers, and
 * unmatched ids go to ImageScrollView.
 */
#include "auxviews/CFieldImageView.h"

#include <algorithm>

#include "platform/CommandIds.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/ScalarField.h"

namespace dravvel {
namespace {

struct SizeCommand {
    unsigned id;
    int size;
};
// Resolution commands and their side lengths. FindSize searches this table linearly and returns
// null for any other id.
constexpr SizeCommand kSizes[] = {{ID_FIELDIMAGE_SIZE_128, 128},  {ID_FIELDIMAGE_SIZE_256, 256},
                                  {ID_FIELDIMAGE_SIZE_512, 512},  {ID_FIELDIMAGE_SIZE_768, 768},
                                  {ID_FIELDIMAGE_SIZE_1024, 1024}, {ID_FIELDIMAGE_SIZE_2048, 2048}};

const SizeCommand* FindSize(unsigned id)
{
    for (const SizeCommand& s : kSizes)
        if (s.id == id) return &s;
    return nullptr;
}

// Writes plane only when the id matches; callers read it only after true.
bool PlaneOf(unsigned id, FieldImagePlane& plane)
{
    switch (id) {
    case ID_FIELDIMAGE_PLANE_XY: plane = FieldImagePlane::XY; return true;
    case ID_FIELDIMAGE_PLANE_XZ: plane = FieldImagePlane::XZ; return true;
    case ID_FIELDIMAGE_PLANE_YZ: plane = FieldImagePlane::YZ; return true;
    default: return false;
    }
}

bool TypeOf(unsigned id, FieldImageType& type)
{
    switch (id) {
    case ID_FIELDIMAGE_TYPE_VALUE: type = FieldImageType::Value; return true;
    // The Gradient item selects GradientLength, and Normalization Error selects GradientError.
    case ID_FIELDIMAGE_TYPE_GRADIENT: type = FieldImageType::GradientLength; return true;
    case ID_FIELDIMAGE_TYPE_NORMALIZATION_ERROR: type = FieldImageType::GradientError; return true;
    default: return false;
    }
}

}  // namespace

CFieldImageView::CFieldImageView(QWidget* parent) : ImageScrollView(parent) { setObjectName("FieldImageView"); }

void CFieldImageView::Compute(vrkimplicit::ScalarField* field, const Wml::AxisAlignedBox3f& box)
{
    m_field = field;
    m_box = box;
    // Set before Recompute, otherwise its guard would skip this first computation.
    m_computed = true;
    Recompute();
}

// m_computed and the samples stay, so a later size, plane or type change recomputes with no field
// and gives a black image.
void CFieldImageView::ForgetField() { m_field = nullptr; }

void CFieldImageView::Recompute()
{
    if (!m_computed) return;
    if (m_field) {
        SampleFieldPlane(*m_field, m_box, m_plane, m_type, m_width, m_height, m_raw, m_values);
    } else {
        // Still sized width times height (256 by 256 gives 65536 zeros), so SaveValueField's size
        // check passes and writes zeros.
        m_raw.assign(std::size_t(m_width) * std::size_t(m_height), 0.0f);
        m_values.assign(m_raw.size(), 0.0f);
    }
    Redraw();
}

void CFieldImageView::Redraw()
{
    if (!m_computed) return;
    // A field with an empty box is still sampled by Recompute but drawn black here.
    if (!m_field || m_box.IsEmpty()) {
        // Nothing was sampled: a zero image, whatever the filters would make of zeros.
        if (m_bitmap.size() != QSize(m_width, m_height)) m_bitmap = QImage(m_width, m_height, QImage::Format_RGB32);
        m_bitmap.fill(Qt::black);
    } else {
        ConvertFieldImage(m_raw, m_values, m_width, m_height, m_style, m_bitmap);
    }
    BitmapChanged();
}

void CFieldImageView::SetImageSize(int n)
{
    // Values below 1 become 1, so 0 gives a 1 by 1 image. Choosing the current size, for example
    // 256 at 256, returns without resampling.
    n = std::max(n, 1);
    if (n == m_width && n == m_height) return;
    m_width = m_height = n;
    Recompute();
}

void CFieldImageView::SetPlane(FieldImagePlane plane)
{
    // Unlike SetImageSize, there is no early return, so choosing the current plane resamples.
    m_plane = plane;
    Recompute();
}

void CFieldImageView::SetImageType(FieldImageType type)
{
    m_type = type;
    Recompute();
}

void CFieldImageView::SetShowIsoSurface(bool on)
{
    m_style.showIsoSurface = on;
    Redraw();
}

void CFieldImageView::SetApplySinFilter(bool on)
{
    m_style.applySinFilter = on;
    Redraw();
}

void CFieldImageView::SetNormalizeValues(bool on)
{
    m_style.normalizeValues = on;
    Redraw();
}

bool CFieldImageView::SaveValueField()
{
    const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
    // Before the first Compute, m_raw is empty and fails this check, so the error shows without a
    // save dialog.
    if (!m_computed || m_raw.size() != count) {
        ShowSaveError();
        return false;
    }
    const QString path = AskSavePath("Save Value Field", "bsvalue2d",
                                     "Value Fields (*.bsvalue2d)|*.bsvalue2d|All Files (*.*)|*.*||");
    // An empty path means the dialog was cancelled; it returns false without an error message.
    if (path.isEmpty()) return false;
    vrkimplicit::DiscreteScalarField2D field;
    field.Resize(unsigned(m_width), unsigned(m_height));
    // If Resize did not produce the requested dimensions, the copy is skipped and the error is
    // shown.
    const bool sized = field.GetWidth() == unsigned(m_width) && field.GetHeight() == unsigned(m_height);
    if (sized) {
        for (int j = 0; j < m_height; ++j)
            for (int i = 0; i < m_width; ++i)
                field.SetValue(unsigned(i), unsigned(j), m_raw[std::size_t(j) * std::size_t(m_width) + std::size_t(i)]);
    }
    if (!sized || !field.SaveToFile(path.toStdString())) {
        ShowSaveError();
        return false;
    }
    return true;
}

// Sizes, planes and types are tried first, then the fixed ids. Each toggle flips its current
// switch value.
bool CFieldImageView::OnCommand(unsigned id)
{
    if (const SizeCommand* size = FindSize(id)) {
        SetImageSize(size->size);
        return true;
    }
    FieldImagePlane plane;
    if (PlaneOf(id, plane)) {
        SetPlane(plane);
        return true;
    }
    FieldImageType type;
    if (TypeOf(id, type)) {
        SetImageType(type);
        return true;
    }
    switch (id) {
    case ID_FIELDIMAGE_SAVE_VALUE_FIELD:
        // The result is ignored; the command counts as handled even on cancel or failure, because
        // SaveValueField reports errors itself.
        SaveValueField();
        return true;
    case ID_FIELDIMAGE_SHOW_ISOSURFACE:
        SetShowIsoSurface(!m_style.showIsoSurface);
        return true;
    case ID_FIELDIMAGE_APPLY_SIN_FILTER:
        SetApplySinFilter(!m_style.applySinFilter);
        return true;
    case ID_FIELDIMAGE_NORMALIZE_VALUES:
        SetNormalizeValues(!m_style.normalizeValues);
        return true;
    default:
        return ImageScrollView::OnCommand(id);
    }
}

bool CFieldImageView::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    if (const SizeCommand* size = FindSize(id)) {
        state.SetCheck(m_width == size->size && m_height == size->size);
        return true;
    }
    FieldImagePlane plane;
    if (PlaneOf(id, plane)) {
        state.SetCheck(m_plane == plane);
        return true;
    }
    FieldImageType type;
    if (TypeOf(id, type)) {
        state.SetCheck(m_type == type);
        return true;
    }
    switch (id) {
    case ID_FIELDIMAGE_SAVE_VALUE_FIELD:
        // Claims the id without touching the state.
        return true;
    case ID_FIELDIMAGE_SHOW_ISOSURFACE:
        state.SetCheck(m_style.showIsoSurface);
        return true;
    case ID_FIELDIMAGE_APPLY_SIN_FILTER:
        state.SetCheck(m_style.applySinFilter);
        return true;
    case ID_FIELDIMAGE_NORMALIZE_VALUES:
        state.SetCheck(m_style.normalizeValues);
        return true;
    default:
        return ImageScrollView::OnUpdateCommandUI(id, state);
    }
}

}  // namespace dravvel
