/*
 * Turns an analysed sketch stroke into texture edits. OfferedActions picks action buttons from the
 * stroke's shape (closed, straight, every sample on the surface) and from whether a patch is
 * selected. OfferSuggestions shows those buttons, which CreateActionButtons built. A button's
 * handler calls RunSketchAction, which checks the offer again before acting. Actions crop or blur
 * the selected texture through a PixelImage, create or copy patches, or cut the region under a
 * closed stroke into the clipboard via RenderPatchComposite. Others build surface lines, whose
 * patch frame and texture space are fitted to their two control points.
 */
#include "texturing/TextureSketchActions.h"

#include <GL/gl.h>

#include <cmath>

#include "hud/HUDIconDirectory.h"
#include "sketch/CSketchManager.h"
#include "sketch/StrokeAnalysis.h"
#include "texturing/CTextureManager.h"
#include "texturing/PixelImage.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/PolyLine3.h"

namespace dravvel {

using vrkui_tex::SurfaceLineSceneObject;
using vrkui_tex::SurfacePatchSceneObject;

// Entry i becomes the button whose handler runs action i, so the order must follow the
// TextureSketchAction values that OfferedActions stores as ints.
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
    // Samples that missed the surface are dropped, so the result can be shorter than the stroke or
    // empty.
    std::vector<Wml::Vector3f> points;
    for (const SketchSample& sample : analysis.strokeSamples)
        if (sample.IsHit()) points.push_back(sample.hitPoint);
    return points;
}

// The texture's texels as an image (rows in GL order, which the operations do not mind).
PixelImage ImageOf(const GLTexture& texture)
{
    // The copy needs the image's pixel buffer to hold width × height × bytes-per-texel bytes.
    PixelImage image(texture.GetWidth(), texture.GetHeight(), texture.GetBytesPerTexel());
    std::copy(texture.Texels().begin(), texture.Texels().end(), image.Pixels().begin());
    return image;
}

void SetImage(GLTexture& texture, const PixelImage& image)
{
    // Always written as GL_RGBA, which is why callers go on only with 4 bytes per texel.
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
    // With a patch selected, only actions on that patch are offered and the function returns
    // early.
    SurfacePatchSceneObject* selected = GetSelectedPatch();
    const bool onSurface = analysis.AllStrokeSamplesHit();
    const bool closed = analysis.IsClosedCurve();
    const bool straight = analysis.IsStraightStroke();
    auto offer = [&offered](TextureSketchAction action) { offered.push_back(int(action)); };
    if (selected) {
        if (closed && onSurface) offer(TextureSketchAction::CropPatch);
        offer(TextureSketchAction::BlurPatch);
        if (closed && onSurface) offer(TextureSketchAction::BlurRegion);
        // CopyPatch needs a straight stroke whose first sample hits the surface at a point
        // FindPatchAt attributes to the selected patch.
        if (straight && !analysis.strokeSamples.empty() && analysis.strokeSamples.front().IsHit() &&
            FindPatchAt(analysis.strokeSamples.front().hitPoint, true, true) == selected)
            offer(TextureSketchAction::CopyPatch);
        return offered;
    }
    // Without a selection, a closed, non-straight stroke lying wholly on the surface, for example,
    // offers CutRegion and VectorPolyLine.
    if (straight && onSurface) offer(TextureSketchAction::CreatePatch);
    if (closed && onSurface) offer(TextureSketchAction::CutRegion);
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
    // The offer is computed again from the current stroke and selection, so a button whose
    // conditions no longer hold does nothing.
    const std::vector<int> offered = OfferedActions(*analysis);
    if (std::find(offered.begin(), offered.end(), action) == offered.end()) return;
    const std::vector<Wml::Vector3f> points = SurfacePoints(*analysis);
    SurfacePatchSceneObject* selected = GetSelectedPatch();
    // Crop and both blurs keep the strokes; every other action clears them, even when it stops
    // early through break.
    bool clearStrokes = true;
    switch (TextureSketchAction(action)) {
    case TextureSketchAction::CropPatch:
    case TextureSketchAction::BlurRegion: {
        clearStrokes = false;
        Wml::Polygon2f polygon;
        // The stroke's surface points are mapped into the patch's texture space; if that fails,
        // the texture is left as it is.
        if (!selected || !selected->GetTexture() || !selected->GetPatch().GetUVPolygon(points, polygon)) break;
        // Crop edits the patch's texture directly, while blurring a region works on the texture
        // MakePrivateCopy returns.
        GLTexture* texture = action == int(TextureSketchAction::CropPatch) ? selected->GetTexture()
                                                                            : MakePrivateCopy(*selected);
        if (!texture || texture->GetBytesPerTexel() != 4) break;
        texture->Release();
        // Changed in memory: its file no longer holds it, a save writes it.
        m_fileNames.erase(texture->GetID());
        PixelImage image = ImageOf(*texture);
        if (action == int(TextureSketchAction::CropPatch)) {
            // Outside the stroke becomes white with alpha 0, like the background of the composite.
            image.FillOutside(polygon, Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f));
            SetImage(*texture, image);
        } else {
            // Only pixels inside the polygon are blurred.
            image.BlurInside(polygon, 3);
            SetImage(*texture, image);
            texture->SetBorderAlpha(0);
        }
        break;
    }
    case TextureSketchAction::BlurPatch: {
        clearStrokes = false;
        // Blurs the whole texture of the selected patch, on the texture MakePrivateCopy returns.
        GLTexture* texture = selected ? MakePrivateCopy(*selected) : nullptr;
        if (!texture || texture->GetBytesPerTexel() != 4) break;
        // As with the crop, dropping the file name makes a save write the edited texels.
        m_fileNames.erase(texture->GetID());
        PixelImage image = ImageOf(*texture);
        image.Blur(3);
        SetImage(*texture, image);
        texture->SetBorderAlpha(0);
        break;
    }
    case TextureSketchAction::CreatePatch:
    case TextureSketchAction::PasteRegion: {
        if (points.size() < 2) break;
        // The patch starts at the first point, and its tangent points towards the middle sample,
        // not the last one. Its radius is the stroke length × √2, so a 3-unit stroke gives about
        // 4.24; the action stops if the tangent normalises to zero.
        const float length = Wml::PolyLine3f(points).Length();
        Wml::Vector3f tangent = points[points.size() / 2] - points.front();
        if (tangent.Normalize() <= 0.0f) break;
        CreatePatch(points.front(), tangent, length * std::sqrt(2.0f),
                    action == int(TextureSketchAction::PasteRegion) ? m_clipboard : nullptr);
        break;
    }
    case TextureSketchAction::CopyPatch: {
        // The copy goes at the stroke's last point, with the selected patch's radius and texture.
        if (!selected || points.empty() || !m_field) break;
        const Wml::Vector3f q = points.back();
        Wml::Vector3f n;
        m_field->Gradient(q.X(), q.Y(), q.Z(), n.X(), n.Y(), n.Z());
        if (n.Normalize() <= 0.0f) break;
        Wml::Frame3f frame = selected->GetFrame();
        // The selected frame is turned so its Z axis lies along the surface normal (minus the
        // gradient); its negated first axis becomes the new patch's tangent.
        frame.AlignZAxis(-n);
        CreatePatch(q, -frame.Axis(0), selected->GetRadius(), selected->GetTexture());
        break;
    }
    case TextureSketchAction::CutRegion: CutRegion(*analysis); break;
    case TextureSketchAction::VectorStroke:
        // The line runs from the last point to the first, using built-in texture 3 as its stroke
        // texture.
        if (points.size() >= 2) CreateSurfaceLine(points.back(), points.front(), m_builtIn[3].get());
        break;
    case TextureSketchAction::VectorPolyLine: {
        Wml::PolyLine3f line(points);
        line.Simplify(0.01f);
        std::vector<SurfacePatchSceneObject*> made;
        // Each pair of neighbouring simplified vertices becomes one segment. With 4 vertices there
        // are 3 segments, and only the first has no stroke texture. Segments that fail are left
        // out of the batch.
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

bool CTextureManager::SurfaceFrameAt(const Wml::Vector3f& p, Wml::Frame3f& frame)
{
    if (!m_computation || !m_field) return false;
    Wml::Vector3f n;
    m_field->Gradient(p.X(), p.Y(), p.Z(), n.X(), n.Y(), n.Z());
    if (n.Normalize() <= 0.0f) return false;
    // The normal is minus the normalised gradient; this frame is built only to get a first axis,
    // which is passed as the tangent.
    const Wml::Frame3f normalFrame(p, -n);
    return m_computation->MakePatchFrame(p, normalFrame.Axis(0), frame);
}

float CTextureManager::SurfaceReach(const Wml::Vector3f& source, const std::vector<Wml::Vector3f>& targets)
{
    const float geodesic = m_computation ? m_computation->MaxSurfaceDistance(source, targets) : -1.0f;
    // Rejects negative results, and also NaN, since NaN >= 0 is false.
    if (!(geodesic >= 0.0f)) return -1.0f;
    // Fast marching measures to the mesh vertices nearest the points, which on a coarse mesh can
    // all be the source's own; no path on the surface is shorter than the straight line.
    float straight = 0.0f;
    for (const Wml::Vector3f& t : targets) straight = std::max(straight, (t - source).Length());
    // A geodesic of 0 with a target 0.3 away in a straight line yields 0.3.
    return std::max(geodesic, straight);
}

GLTexture* CTextureManager::CutRegion(const StrokeAnalysis& analysis)
{
    const std::vector<Wml::Vector3f> points = SurfacePoints(analysis);
    vrkimplicit::IMesh* mesh = GetMesh();
    // At least three hit points are needed to form a polygon.
    if (!m_computation || !mesh || points.size() < 3 || analysis.polyLine.GetNumVertices() == 0) return nullptr;
    // The region's own patch, centred where the surface lies under the stroke's centre and
    // reaching its farthest point.
    Wml::Vector3f centre;
    if (!PickSurface(analysis.polyLine.ComputeCenterOfMass(), centre)) return nullptr;
    const float distance = SurfaceReach(centre, points);
    Wml::Frame3f frame;
    if (!(distance > 0.0f) || !SurfaceFrameAt(centre, frame)) return nullptr;
    vrkimplicit::SurfacePatch region;
    Wml::Polygon2f polygon;
    if (!m_computation->UpdatePatch(region, frame, distance * std::sqrt(2.0f), 0) ||
        !region.GetUVPolygon(points, polygon))
        return nullptr;
    // Every patch seen in the region's texture space: surface vertices outside it place nothing.
    CompositeLayout layout;
    // Every surface vertex starts in chart -1, so the compositor skips any triangle touching a
    // vertex outside the region.
    layout.at.assign(mesh->GetNumVertices(), Wml::Vector2f::ZERO);
    layout.chart.assign(mesh->GetNumVertices(), -1);
    const vrkimplicit::TriangleMesh& regionMesh = region.GetMesh();
    for (unsigned v = 0; v < mesh->GetNumVertices(); ++v) {
        // A negative result means the vertex is not in the region's mesh; otherwise its texture
        // coordinates there become its layout point, all in chart 0.
        const int inRegion = region.GetNewVertex(v);
        if (inRegion < 0) continue;
        regionMesh.GetTextureCoords(unsigned(inRegion), layout.at[v][0], layout.at[v][1]);
        layout.chart[v] = 0;
    }
    UpdateStalePatches();
    PixelImage image(kCompositeSize, kCompositeSize, 4);
    if (!RenderPatchComposite(m_patches, layout, kCompositeSize, image.Pixels())) return nullptr;
    // The polygon and the layout are both in the region's texture space, so this cuts the picture
    // along the stroke, leaving transparent black outside.
    image.FillOutside(polygon, Wml::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    auto cut = std::make_unique<GLTexture>();
    cut->SetTexels(kCompositeSize, kCompositeSize, image.Pixels(), GL_RGBA);
    cut->SetParameters(GL_TEXTURE_2D, GL_LINEAR, GL_CLAMP);
    cut->SetEnvironmentMode(GL_MODULATE);
    cut->SetBorderAlpha(0);
    // The new texture replaces the clipboard and is also returned to the caller.
    m_clipboard = AddPrivateTexture(std::move(cut));
    return m_clipboard;
}

// ---- surface lines ----

SurfaceLineSceneObject* CTextureManager::CreateSurfaceLine(const Wml::Vector3f& a, const Wml::Vector3f& b,
                                                          GLTexture* strokeTexture)
{
    if (!m_computation || !m_field || !GetMesh() || (b - a).Length() <= 0.0f) return nullptr;
    // Distance is at least |b − a| > 0 whenever a geodesic is found, so the next check fails only
    // when fast marching gives no result.
    const float distance = SurfaceReach(a, {a, b});
    if (!(distance > 0.0f)) return nullptr;
    Wml::Frame3f frame;
    if (!SurfaceFrameAt(a, frame)) return nullptr;
    // Only the frame and radius are set here; the patch mesh is not computed in this function.
    auto* surfacePatch = new vrkimplicit::SurfacePatch();
    surfacePatch->SetFrame(frame);
    surfacePatch->SetRadius(distance * std::sqrt(2.0f));
    auto* line = new SurfaceLineSceneObject(surfacePatch, this);
    line->SetControlPoint(0, a, true);
    line->SetControlPoint(1, b, true);
    if (strokeTexture) line->SetStrokeTexture(strokeTexture);
    // Uses the same built-in texture 1 that AlignSurfaceLine sets again.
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
    const float distance = SurfaceReach(start, {start, end});
    // The mesh is cleared so the line shows nothing rather than a stale mesh.
    if (!(distance > 0.0f)) {
        patch.GetMesh().Clear();
        return;
    }
    // Keeps the patch's orientation and moves only its origin to the start point, with the radius
    // recomputed as reach × √2.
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
    // The end is projected again after the turn. With u = 0.9, shifted.X() is 0.4 and the scale is
    // 1.2; with u = 1.4 the scale would be 0.2, below 0.4, so 0.5 is used.
    const Wml::Vector2f shifted = patch.GetProjectedUV(end, true) - Wml::Vector2f(0.5f, 0.5f);
    const float scale = 2.0f * (1.0f - shifted.X());
    line.SetLengthScale(scale < 0.4f ? 0.5f : scale);
    line.SetTexture(m_builtIn[1].get());
}

}  // namespace dravvel
