// A 2D field stored as a grid of samples over its bounds: sample (i, j) lies at
// (xmin + i (xmax - xmin) / (w - 1), ymin + j (ymax - ymin) / (h - 1)).
#pragma once
#include <string>
#include <vector>

#include "vrkimplicit/ScalarField2D.h"

namespace vrkimplicit {

class DiscreteScalarField2D : public ScalarField2D {
public:
    enum InterpolationMode { BiLinear = 0, BiQuadratic = 1 };

    DiscreteScalarField2D() = default;
    DiscreteScalarField2D(unsigned int width, unsigned int height) { Resize(width, height); }

    // New samples are 0. Sides below 2 or above 32768 make an empty field (Value is 0 everywhere).
    void Resize(unsigned int width, unsigned int height);
    unsigned int GetWidth() const { return m_width; }
    unsigned int GetHeight() const { return m_height; }
    // Out-of-range reads give 0; out-of-range writes are ignored.
    float GetValue(unsigned int i, unsigned int j) const;
    void SetValue(unsigned int i, unsigned int j, float value);
    const float* GetSamples() const { return m_samples.data(); }

    void SetFieldBounds(const Wml::AxisAlignedBox2f& bounds) { SetBounds(bounds); }
    void GetFieldBounds(Wml::AxisAlignedBox2f& bounds) const { bounds = m_bounds; }
    // Crops the grid (and its bounds with it) to the samples that are not 0, keeping one ring
    // of zero samples around them, so the bounds hug the zero contour. Sample spacing and
    // positions are kept. A field without non-zero samples is left as it is.
    void ClampBoundsToZeroContour();

    // Interpolation used by Value and Gradient (bilinear at construction).
    void SetInterpolationMode(InterpolationMode mode) { m_mode = mode; }
    InterpolationMode GetInterpolationMode() const { return m_mode; }
    float SampleBiLinear(float x, float y) const;
    // Quadratic Lagrange interpolation through the 3 x 3 samples around the nearest one:
    // exact at the samples, smoother gradients than bilinear.
    float SampleBiQuadratic(float x, float y) const;
    void SampleBiLinearGradient(float x, float y, float& gx, float& gy) const;
    void SampleBiQuadraticGradient(float x, float y, float& gx, float& gy) const;

    float Value(float x, float y) override;
    void Gradient(float x, float y, float& gx, float& gy) override;
    const char* GetTypeName() const override { return "DiscreteScalarField2D"; }
    unsigned int GetOldRecordType() const override { return kDiscreteScalarField2DOldRecordType; }

    // ".bsvalue2d" files: little-endian; the 8-byte magic "BSVAL2D\0", uint32 version (1),
    // uint32 width, uint32 height, 4 float32 bounds (xmin, xmax, ymin, ymax), then
    // width x height float32 samples, row by row (j outer). Load validates the header, the
    // sizes and the file length, and leaves the field unchanged on any failure. Save refuses
    // (false, file untouched) a field with non-finite samples or empty or non-finite bounds.
    bool SaveToFile(const std::string& path) const;
    bool LoadFromFile(const std::string& path);

protected:
    // "Width", "Height" (unsigned; both 0 for an empty field), "Bounds", "InterpolationMode" (int),
    // "Values" (float list, width x height, row by row with j outer).
    bool StoreValues(Wml::SerializerValues& values) const override;
    bool RestoreValues(const Wml::SerializerValues& values) override;

private:
    // Grid coordinates of a point; false outside the bounds.
    bool ToGrid(float x, float y, float& gx, float& gy) const;
    float At(int i, int j) const { return m_samples[static_cast<size_t>(j) * m_width + i]; }

    unsigned int m_width = 0;
    unsigned int m_height = 0;
    std::vector<float> m_samples;
    InterpolationMode m_mode = BiLinear;
};

}  // namespace vrkimplicit
