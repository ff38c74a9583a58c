#include "texturing/TextureSketchActions.h"

#include <GL/gl.h>

#include <cmath>

#include "hud/HUDIconDirectory.h"
#include "sketch/CSketchManager.h"
#include "sketch/StrokeAnalysis.h"
#include "texturing/CTextureManager.h"
#include "texturing/PixelImage.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/PolyLine3.h"

namespace dravvel {

using vrkui_tex::SurfaceLineSceneObject;
using vrkui_tex::SurfacePatchSceneObject;

const TextureSketchActionButton kTextureSketchActionButtons[kTextureSketchActionCount] = {
    {"CropPatchButton", "surfaceCrop.png"},       {"BlurPatchButton", "blurPatch.png"},
    {"BlurRegionButton", "blurRegion.png"},       {"CreatePatchButton", "createPatch.png"},
    {"CopyPatchButton", "copyPatch.png"},         {"CutRegionButton", "cutTexture.png"},
    {"PasteRegionButton", "pasteTexture.png"},    {"VectorStrokeButton", "vectorStroke.png"},
    {"VectorPolyLineButton", "vectorPolyLine.png"},
};

void TextureSketchActionButtonHandler::OnActivate() { m_manager->RunSketchAction(m_action); }

namespace {

constexpr float kActionButtonSize = 0.125f;

std::vector<Wml::Vector3f> SurfacePoints(const StrokeAnalysis& analysis)
{
    std::vector<Wml::Vector3f> points;
    for (const SketchSample& sample : analysis.strokeSamples)
        if (sample.IsHit()) points.push_back(sample.hitPoint);
    return points;
}

// The texture's texels as an image (rows in GL order, which the operations do not mind).
PixelImage ImageOf(const GLTexture& texture)
{
    PixelImage image(texture.GetWidth(), texture.GetHeight(), texture.GetBytesPerTexel());
    std::copy(texture.Texels().begin(), texture.Texels().end(), image.Pixels().begin());
    return image;
}

void SetImage(GLTexture& texture, const PixelImage& image)
{
    texture.SetTexels(image.GetWidth(), image.GetHeight(), image.Pixels(), GL_RGBA);
}

}  // namespace

void CTextureManager::CreateActionButtons()
{
    for (int i = 0; i < kTextureSketchActionCount; ++i) {
        auto& entry = m_actionButtons[i];
        entry.button = std::make_unique<vrkui::HUDButton>(
            kTextureSketchActionButtons[i].name,
            new vrkui::HUDFileIcon(vrkui::HUDIconPath(kTextureSketchActionButtons[i].icon)), false, true);
        entry.button->SetBox(Wml::AxisAlignedBox2f(0.0f, kActionButtonSize, 0.0f, kActionButtonSize));
        entry.handler = std::make_unique<TextureSketchActionButtonHandler>(this, i);
        entry.button->AddEventHandler(entry.handler.get());
    }
}

std::vector<int> CTextureManager::OfferedActions(const StrokeAnalysis& analysis)
{
    std::vector<int> offered;
    SurfacePatchSceneObject* selected = GetSelectedPatch();
    const bool onSurface = analysis.AllStrokeSamplesHit();
    const bool closed = analysis.IsClosedCurve();
    const bool straight = analysis.IsStraightStroke();
    auto offer = [&offered](TextureSketchAction action) { offered.push_back(int(action)); };
    if (selected) {
        if (closed && onSurface) offer(TextureSketchAction::CropPatch);
        offer(TextureSketchAction::BlurPatch);
        if (closed && onSurface) offer(TextureSketchAction::BlurRegion);
        if (straight && !analysis.strokeSamples.empty() && analysis.strokeSamples.front().IsHit() &&
            FindPatchAt(analysis.strokeSamples.front().hitPoint, true, true) == selected)
            offer(TextureSketchAction::CopyPatch);
        return offered;
    }
    if (straight && onSurface) offer(TextureSketchAction::CreatePatch);
    if (closed && onSurface && m_cutRegion) offer(TextureSketchAction::CutRegion);
    if (straight && onSurface && m_clipboard) offer(TextureSketchAction::PasteRegion);
    if (straight && onSurface) offer(TextureSketchAction::VectorStroke);
    if (onSurface && !straight) offer(TextureSketchAction::VectorPolyLine);
    return offered;
}

void CTextureManager::OfferSuggestions(StrokeAnalysis& analysis)
{
    if (!IsSketchBoundHere()) return;
    for (int action : OfferedActions(analysis)) AddSuggestionButton(m_actionButtons[action].button.get());
}

void CTextureManager::RunSketchAction(int action)
{
    StrokeAnalysis* analysis = GetStrokeAnalysis();
    if (!analysis || action < 0 || action >= kTextureSketchActionCount) return;
    const std::vector<int> offered = OfferedActions(*analysis);
    if (std::find(offered.begin(), offered.end(), action) == offered.end()) return;
    const std::vector<Wml::Vector3f> points = SurfacePoints(*analysis);
    SurfacePatchSceneObject* selected = GetSelectedPatch();
    bool clearStrokes = true;
    switch (TextureSketchAction(action)) {
    case TextureSketchAction::CropPatch:
    case TextureSketchAction::BlurRegion: {
        clearStrokes = false;
        Wml::Polygon2f polygon;
        if (!selected || !selected->GetTexture() || !selected->GetPatch().GetUVPolygon(points, polygon)) break;
        GLTexture* texture = action == int(TextureSketchAction::CropPatch) ? selected->GetTexture()
                                                                            : MakePrivateCopy(*selected);
        if (!texture || texture->GetBytesPerTexel() != 4) break;
        texture->Release();
        PixelImage image = ImageOf(*texture);
        if (action == int(TextureSketchAction::CropPatch)) {
            image.FillOutside(polygon, Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f));
            SetImage(*texture, image);
        } else {
            image.BlurInside(polygon, 3);
            SetImage(*texture, image);
            texture->SetBorderAlpha(0);
        }
        break;
    }
    case TextureSketchAction::BlurPatch: {
        clearStrokes = false;
        GLTexture* texture = selected ? MakePrivateCopy(*selected) : nullptr;
        if (!texture || texture->GetBytesPerTexel() != 4) break;
        PixelImage image = ImageOf(*texture);
        image.Blur(3);
        SetImage(*texture, image);
        texture->SetBorderAlpha(0);
        break;
    }
    case TextureSketchAction::CreatePatch:
    case TextureSketchAction::PasteRegion: {
        if (points.size() < 2) break;
        const float length = Wml::PolyLine3f(points).Length();
        Wml::Vector3f tangent = points[points.size() / 2] - points.front();
        if (tangent.Normalize() <= 0.0f) break;
        CreatePatch(points.front(), tangent, length * std::sqrt(2.0f),
                    action == int(TextureSketchAction::PasteRegion) ? m_clipboard : nullptr);
        break;
    }
    case TextureSketchAction::CopyPatch: {
        if (!selected || points.empty() || !m_field) break;
        const Wml::Vector3f q = points.back();
        Wml::Vector3f n;
        m_field->Gradient(q.X(), q.Y(), q.Z(), n.X(), n.Y(), n.Z());
        if (n.Normalize() <= 0.0f) break;
        Wml::Frame3f frame = selected->GetFrame();
        frame.AlignZAxis(-n);
        CreatePatch(q, -frame.Axis(0), selected->GetRadius(), selected->GetTexture());
        break;
    }
    case TextureSketchAction::CutRegion:
        if (m_cutRegion) m_cutRegion(*this, *analysis);
        break;
    case TextureSketchAction::VectorStroke:
        if (points.size() >= 2) CreateSurfaceLine(points.back(), points.front(), m_builtIn[3].get());
        break;
    case TextureSketchAction::VectorPolyLine: {
        Wml::PolyLine3f line(points);
        line.Simplify(0.01f);
        std::vector<SurfacePatchSceneObject*> made;
        for (unsigned j = 1; j < line.VertexCount(); ++j)
            if (SurfaceLineSceneObject* segment = CreateSurfaceLine(line[j - 1], line[j], j > 1 ? m_builtIn[2].get() : nullptr))
                made.push_back(segment);
        SetBatch(made);
        break;
    }
    }
    if (clearStrokes && GetSketchManager()) GetSketchManager()->ClearStrokes();
    SendTexturesChanged();
}

// ---- surface lines ----

SurfaceLineSceneObject* CTextureManager::CreateSurfaceLine(const Wml::Vector3f& a, const Wml::Vector3f& b,
                                                          GLTexture* strokeTexture)
{
    if (!m_computation || !m_field || !GetMesh() || (b - a).Length() <= 0.0f) return nullptr;
    const float distance = m_computation->MaxSurfaceDistance(a, {a, b});
    if (!(distance > 0.0f)) return nullptr;
    Wml::Vector3f n;
    m_field->Gradient(a.X(), a.Y(), a.Z(), n.X(), n.Y(), n.Z());
    if (n.Normalize() <= 0.0f) return nullptr;
    const Wml::Frame3f start(a, -n);
    Wml::Frame3f frame;
    if (!m_computation->MakePatchFrame(a, start.Axis(0), frame)) return nullptr;
    auto* surfacePatch = new vrkimplicit::SurfacePatch();
    surfacePatch->SetFrame(frame);
    surfacePatch->SetRadius(distance * std::sqrt(2.0f));
    auto* line = new SurfaceLineSceneObject(surfacePatch, this);
    line->SetControlPoint(0, a, true);
    line->SetControlPoint(1, b, true);
    if (strokeTexture) line->SetStrokeTexture(strokeTexture);
    line->SetWidth(4.0f);
    line->SetTexture(m_builtIn[1].get());
    AddPatchObject(line);
    SendTexturesChanged();
    return line;
}

void CTextureManager::RebuildSurfaceLine(SurfaceLineSceneObject& line)
{
    Wml::Vector3f start, end;
    if (!line.GetControlPoint(0, start) || !line.GetControlPoint(1, end)) return;
    vrkimplicit::SurfacePatch& patch = line.GetPatch();
    const float distance = m_computation->MaxSurfaceDistance(start, {start, end});
    if (!(distance > 0.0f)) {
        patch.GetMesh().Clear();
        return;
    }
    Wml::Frame3f frame = patch.GetFrame();
    frame.SetOrigin(start);
    patch.SetRadius(distance * std::sqrt(2.0f));
    if (!m_computation->UpdatePatch(patch, frame, patch.GetRadius(), line.GetPatchType())) {
        patch.GetMesh().Clear();
        return;
    }
    AlignSurfaceLine(line);
}

void CTextureManager::AlignSurfaceLine(SurfaceLineSceneObject& line)
{
    Wml::Vector3f start, end;
    if (!line.GetControlPoint(0, start) || !line.GetControlPoint(1, end)) return;
    vrkimplicit::SurfacePatch& patch = line.GetPatch();
    const Wml::Vector2f a = patch.GetProjectedUV(start, true), b = patch.GetProjectedUV(end, true);
    const Wml::Vector2f d = b - a;
    if (d.Length() > 0.0f) {
        // Turn the texture space so that the line runs along its first axis.
        const float angle = std::atan2(d.Y(), d.X());
        const float c = std::cos(angle), s = std::sin(angle);
        const float turn[4] = {c, s, -s, c};
        patch.TransformUV(Wml::Vector2f(0.5f, 0.5f), turn);
    }
    const Wml::Vector2f shifted = patch.GetProjectedUV(end, true) - Wml::Vector2f(0.5f, 0.5f);
    const float scale = 2.0f * (1.0f - shifted.X());
    line.SetLengthScale(scale < 0.4f ? 0.5f : scale);
    line.SetTexture(m_builtIn[1].get());
}

}  // namespace dravvel
