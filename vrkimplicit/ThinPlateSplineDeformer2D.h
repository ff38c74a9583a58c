// A 2D thin-plate-spline warp defined by handles, each with an initial and a deformed
// position: Deform maps every initial handle onto its deformed one and the plane smoothly
// in between (kernel r^2 log r plus an affine part). With fewer than three handles the warp
// is a translation by the mean handle offset (identity with none).
#pragma once
#include "vrkimplicit/parallel/LazyFlag.h"
#include <vector>

#include "wml/Vector2.h"

namespace vrkimplicit {

class ThinPlateSplineDeformer2D {
public:
    // Returns the handle's index; it starts undeformed.
    unsigned int AddHandle(const Wml::Vector2f& initial);
    void ClearHandles();
    unsigned int GetNumHandles() const { return static_cast<unsigned int>(m_initial.size()); }
    // Out-of-range indices give the zero vector / change nothing.
    Wml::Vector2f GetInitialHandle(unsigned int i) const;
    Wml::Vector2f GetDeformedHandle(unsigned int i) const;
    void SetDeformedHandle(unsigned int i, const Wml::Vector2f& deformed);
    void SetInitialHandle(unsigned int i, const Wml::Vector2f& initial);

    // Refits when handles changed since the last call.
    Wml::Vector2f Deform(const Wml::Vector2f& p);
    // True when the current handles give a valid fit (coincident handles make it singular;
    // then Deform falls back to the mean translation).
    bool IsValid();

private:
    void Fit();
    std::vector<Wml::Vector2f> m_initial;
    std::vector<Wml::Vector2f> m_deformed;
    std::vector<Wml::Vector2f> m_weights;
    Wml::Vector2f m_affine[3];
    Wml::Vector2f m_meanOffset;
    LazyFlag m_fit;  // the fit (m_valid, weights) matches the handles
    bool m_valid = false;
};

}  // namespace vrkimplicit
