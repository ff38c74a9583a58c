// The ray-traced window's view: the field's 0.5 surface as the camera sees it, shaded green
// under one light. It keeps its last image until the next trace.
#pragma once
#include "auxviews/ImageScrollView.h"
#include "auxviews/RayTracer.h"

namespace dravvel {

class CRayTracedView : public ImageScrollView {
    Q_OBJECT
public:
    explicit CRayTracedView(QWidget* parent = nullptr);

    // Renders the field through the camera (its viewport gives the size, divided by the pixel
    // step) and redraws. The field must answer concurrent calls. False when the camera's
    // viewport is empty (the old image stays).
    bool Trace(vrkimplicit::ScalarField& field, const Wml::ExtendedWmlCamera& camera);

    int GetPixelStep() const { return m_options.pixelStep; }
    void SetPixelStep(int step) { m_options.pixelStep = step < 1 ? 1 : step; }
    // 0 (the default) uses the whole thread pool.
    void SetMaxThreads(int n) { m_options.maxThreads = n; }
    int GetImageWidth() const { return m_image.width; }
    int GetImageHeight() const { return m_image.height; }
    const RayTraceImage& GetImage() const { return m_image; }

private:
    RayTraceOptions m_options;
    RayTraceImage m_image;
};

}  // namespace dravvel
