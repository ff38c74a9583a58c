/*
 * Builds the field-image frame from two parts. The first is a static menu table that
 * AuxiliaryFrame turns into its menu bar. The second is a constructor that passes a new
 * CFieldImageView to the base and keeps a typed pointer to it. Top-level entries carry id 0 and
 * their children. Each item id reaches the view through the frame's command route.
 */
#include "auxviews/CFieldImageFrm.h"

#include "platform/CommandIds.h"

namespace dravvel {

const std::vector<MenuEntry>& CFieldImageFrm::Menu132()
{
    using E = MenuEntry;
    // A function-local static, built once on the first call; every frame shares this same vector.
    static const std::vector<MenuEntry> menu = {
        E{0, "&File", {
            E{ID_FIELDIMAGE_SAVE_IMAGE, "Save Image"},
            E{ID_FIELDIMAGE_SAVE_VALUE_FIELD, "Save Value Field"},
        }},
        E{0, "&View", {
            E{ID_FIELDIMAGE_STRETCH_TO_FIT, "Stretch To Fit"},
            E{ID_FIELDIMAGE_SHOW_ISOSURFACE, "Show IsoSurface"},
            E{ID_FIELDIMAGE_APPLY_SIN_FILTER, "Apply Sin Filter"},
            E{ID_FIELDIMAGE_NORMALIZE_VALUES, "Normalize Values"},
        }},
        E{0, "Image", {
            E{ID_FIELDIMAGE_TYPE_VALUE, "Value"},
            E{ID_FIELDIMAGE_TYPE_GRADIENT, "Gradient"},
            E{ID_FIELDIMAGE_TYPE_NORMALIZATION_ERROR, "Normalization Error"},
        }},
        E{0, "Resolution", {
            E{ID_FIELDIMAGE_SIZE_128, "128"},
            E{ID_FIELDIMAGE_SIZE_256, "256"},
            E{ID_FIELDIMAGE_SIZE_512, "512"},
            E{ID_FIELDIMAGE_SIZE_768, "768"},
            E{ID_FIELDIMAGE_SIZE_1024, "1024"},
            E{ID_FIELDIMAGE_SIZE_2048, "2048"},
        }},
        E{0, "Plane", {
            E{ID_FIELDIMAGE_PLANE_XY, "X/Y Plane"},
            E{ID_FIELDIMAGE_PLANE_XZ, "X/Z Plane"},
            E{ID_FIELDIMAGE_PLANE_YZ, "Y/Z Plane"},
        }},
    };
    return menu;
}

CFieldImageFrm::CFieldImageFrm(QWidget* parent)
    : AuxiliaryFrame(new CFieldImageView, Menu132(), "Field Image", parent)
{
    // The cast is sound because the base was given a CFieldImageView in the initializer above.
    m_fieldView = static_cast<CFieldImageView*>(GetImageView());
    setObjectName("FieldImageFrm");
    resize(300, 340);
}

}  // namespace dravvel
