// The field-image window's view: one coordinate plane of a field as a grey image (the value,
// the gradient length or its distance from 1), the inside tinted blue. It remembers the field
// and box of its last computation, so a changed size, plane or type recomputes at once.
#pragma once
#include <vector>

#include "auxviews/FieldSampling.h"
#include "auxviews/ImageScrollView.h"
#include "wml/AxisAlignedBox3.h"

namespace vrkimplicit {
class ScalarField;
}

namespace dravvel {

class CFieldImageView : public ImageScrollView {
    Q_OBJECT
public:
    explicit CFieldImageView(QWidget* parent = nullptr);

    // Samples the field over the box, converts and redraws. The field is remembered (not
    // owned) until ForgetField or the next Compute. A null field or an empty box gives a zero
    // (black) image.
    void Compute(vrkimplicit::ScalarField* field, const Wml::AxisAlignedBox3f& box);
    // Drops the remembered field (its scene is going away); the image stays.
    void ForgetField();
    vrkimplicit::ScalarField* GetField() const { return m_field; }
    const Wml::AxisAlignedBox3f& GetBox() const { return m_box; }

    // Size n by n (at least 1), plane and type: each recreates the arrays and recomputes with
    // the remembered field and box.
    void SetImageSize(int n);
    void SetPlane(FieldImagePlane plane);
    void SetImageType(FieldImageType type);
    int GetImageWidth() const { return m_width; }
    int GetImageHeight() const { return m_height; }
    FieldImagePlane GetPlane() const { return m_plane; }
    FieldImageType GetImageType() const { return m_type; }

    // The switches redraw the image from the kept samples.
    const FieldImageStyle& GetStyle() const { return m_style; }
    void SetShowIsoSurface(bool on);
    void SetApplySinFilter(bool on);
    void SetNormalizeValues(bool on);

    // The raw sample and the field value per pixel, row j at j * width (row 0 drawn at the bottom).
    const std::vector<float>& GetRawSamples() const { return m_raw; }
    const std::vector<float>& GetFieldValues() const { return m_values; }

    // Copies the raw samples into a 2D value field (column, row) and writes it as .bsvalue2d
    // under a name from a save dialog; no image or a failed write shows "Error Saving File".
    bool SaveValueField();

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

private:
    void Recompute();
    void Redraw();

    int m_width = 256;
    int m_height = 256;
    FieldImagePlane m_plane = FieldImagePlane::XY;
    FieldImageType m_type = FieldImageType::Value;
    FieldImageStyle m_style;
    std::vector<float> m_raw;
    std::vector<float> m_values;
    vrkimplicit::ScalarField* m_field = nullptr;  // not owned
    Wml::AxisAlignedBox3f m_box;
    bool m_computed = false;
};

}  // namespace dravvel
