/*
 * Keeps the textures (four built-in slots, loaded files, checkerboards and private per-patch
 * copies), a vertical HUD toolbar to pick one, and the textured surface patches that live as scene
 * objects. Commands, gestures and right clicks come in through OnCommand, OnInputEvent and the
 * gesture handlers. Heavy work is passed to an IPatchComputation, which gets its mesh only through
 * GetMesh, cached until m_meshStale is set again. The order of m_patches is the drawing order.
 * Patches read from a file wait in m_restored until AttachRestoredPatches gives them their
 * textures and moves them into m_patches. Listeners hear of every visible change through the Send
 * methods.
 */
#include "texturing/CTextureManager.h"

#include <GL/gl.h>

#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "debuglog/DebugLog.h"
#include "dialogs/CSetFloatValueDialog.h"
#include "hud/HUDIconDirectory.h"
#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "rendering/GLStateScope.h"
#include "scene/CSceneManager.h"
#include "sketch/CSketchManager.h"
#include "surface/CSurfaceManager.h"
#include "surface/TreeSurface.h"
#include "texturing/PixelImage.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/MeshExportFile.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/Serializer.h"

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

namespace dravvel {

using vrkui_tex::SurfaceLineSceneObject;
using vrkui_tex::SurfacePatchSceneObject;
namespace fs = std::filesystem;

namespace {

// Handler kinds: the open button posts the load command, while a texture button selects the
// texture whose ID it carries.
constexpr int kOpenKind = 0;
constexpr int kTextureKind = 1;

// Uses the error_code overload, so a failing filesystem query reports false instead of throwing.
// Only existing regular files count.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

// The last part of a path, split on both separators (old files come from Windows).
std::string BareName(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A leading slash or backslash, or a drive letter such as "C:", counts as absolute, so paths
// written on Windows are recognised on any platform.
bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Exact comparison with no tolerance: any change from migration or a line rebuild, however small,
// counts as a move.
bool SameFrame(const Wml::Frame3f& a, const Wml::Frame3f& b)
{
    return a.Origin() == b.Origin() && a.Axis(0) == b.Axis(0) && a.Axis(1) == b.Axis(1) && a.Axis(2) == b.Axis(2);
}

std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

void TextureManagerButtonHandler::OnActivate()
{
    // The open button posts ID_TEXTURE_LOAD rather than loading directly, so the file dialog runs
    // through the ordinary command path.
    if (m_kind == kOpenKind) {
        m_manager->PostCommand(ID_TEXTURE_LOAD);
    } else {
        m_manager->SelectTexture(m_textureID);
    }
}

// ---------------------------------------------------------------------------------------
// Construction

CTextureManager::CTextureManager(CSceneManager* scene, CSurfaceManager* surface)
    : m_scene(scene), m_surface(surface), m_toolbar("TextureSetToolbar", false, vrkui::HUDToolbar::VERTICAL)
{
    LoadBuiltInTextures();
    CreateActionButtons();
    m_toolbar.SetAnchor(vrkui::HUDItem::ANCHOR_RIGHT);
    m_toolbar.SetMinimumExtent(kToolbarExtent);
    // The open button is owned here and is re-added first by every RebuildToolbar, ahead of the
    // texture buttons.
    m_openButton =
        std::make_unique<vrkui::HUDButton>("OpenTextureButton", new vrkui::HUDFileIcon(vrkui::HUDIconPath("open.png")),
                                           false, true);
    m_openButton->SetBox(Wml::AxisAlignedBox2f(0.0f, kToolbarExtent, 0.0f, kToolbarExtent));
    m_openHandler = std::make_unique<TextureManagerButtonHandler>(this, kOpenKind, -1);
    m_openButton->AddEventHandler(m_openHandler.get());
    RebuildToolbar();
    m_toolbar.SetPosition(0.0f, 0.0f, false);
    // Registering as object owner routes the scene's removal, undo and redo of patches back here
    // through OwnsObject and the OnOwnedObject methods.
    if (m_scene) m_scene->AddObjectOwner(this);
}

CTextureManager::~CTextureManager()
{
    // Patches the scene's history keeps go now: none may outlive its controller.
    if (m_scene) m_scene->RemoveObjectOwner(this);
    m_toolbar.ClearItems();
    // Only the sketch manager that Find currently returns is told; a different one is left alone.
    if (CSketchManager* sketch = GetSketchManager(); sketch && sketch == CSketchManager::Find())
        sketch->RemoveSketchInterfaceComponent(this);
    if (m_surface) m_surface->RemoveSurfaceListener(this);
    // The patches are this manager's: a destroyed object leaves every object list by itself.
    std::vector<SurfacePatchSceneObject*> patches = m_patches;
    patches.insert(patches.end(), m_restored.begin(), m_restored.end());
    // The lists are emptied before anything is deleted, so no list here still points at a freed
    // patch. Each patch is detached from this controller first.
    m_patches.clear();
    m_restored.clear();
    m_batch.clear();
    for (SurfacePatchSceneObject* patch : patches) {
        patch->SetController(nullptr);
        delete patch;
    }
}

void CTextureManager::SetScalarField(vrkimplicit::ScalarField* field)
{
    // The field is kept even with no computation, so a computation installed later receives it in
    // SetPatchComputation.
    m_field = field;
    if (m_computation) m_computation->SetField(field);
}

void CTextureManager::SetPatchComputation(std::unique_ptr<IPatchComputation> computation)
{
    m_computation = std::move(computation);
    if (m_computation) {
        m_computation->SetField(m_field);
        // A new computation starts without a mesh. Marking the mesh stale makes the next GetMesh
        // hand it the current one.
        m_meshStale = true;
    }
}

void CTextureManager::PostCommand(unsigned id)
{
    // With a posting callback installed, the command goes through it; otherwise it runs at once
    // through OnCommand.
    if (m_postCommand) m_postCommand(id);
    else OnCommand(id);
}

void CTextureManager::AddTextureListener(ITextureManagerListener* listener)
{
    // Null and duplicate listeners are ignored, so each listener hears each event once.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CTextureManager::RemoveTextureListener(ITextureManagerListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CTextureManager::SendTexturesChanged()
{
    // Each Send method loops over a copy, so a listener may add or remove listeners during its
    // callback without disturbing the loop.
    for (ITextureManagerListener* listener : std::vector<ITextureManagerListener*>(m_listeners)) listener->TexturesChanged();
}

void CTextureManager::SendMeshColoringChanged(int mode)
{
    for (ITextureManagerListener* listener : std::vector<ITextureManagerListener*>(m_listeners))
        listener->MeshColoringChanged(mode);
}

void CTextureManager::SendMeshColorsUpdated()
{
    for (ITextureManagerListener* listener : std::vector<ITextureManagerListener*>(m_listeners))
        listener->MeshColorsUpdated();
}

void CTextureManager::ReleaseGL()
{
    // Built-in slots are checked for null, while owned textures (loaded, checkerboard and private
    // copies) and patches are released unconditionally.
    for (const auto& texture : m_ownedTextures) texture->Release();
    for (const auto& texture : m_builtIn)
        if (texture) texture->Release();
    for (SurfacePatchSceneObject* patch : m_patches) patch->ReleaseGL();
}

// ---------------------------------------------------------------------------------------
// Textures

void CTextureManager::LoadBuiltInTextures()
{
    // A slot whose file cannot be read still holds an empty texture, so drawing code checks
    // HasTexels rather than null.
    for (int i = 0; i < 4; ++i) {
        m_builtIn[i] = std::make_unique<GLTexture>();
        if (!ReadTextureFile(vrkui::HUDIconPath(kBuiltInTextures[i]), *m_builtIn[i])) {
            DebugLog("Built-in texture %s could not be read\n", kBuiltInTextures[i]);
            continue;
        }
        // The selection outline: white is transparent.
        if (i == 0) m_builtIn[i]->KeyColour(255, 255, 255, 0);
    }
}

bool CTextureManager::ReadTextureFile(const std::string& path, GLTexture& texture) const
{
    PixelImage image;
    // A failure to load, an empty image, or a conversion that does not yield four channels returns
    // false before SetTexels. The passed texture is then left as it was.
    if (!image.Load(path) || image.IsEmpty() || image.GetChannels() == 0) return false;
    static const unsigned kSameOrder[3] = {0, 1, 2};
    std::vector<uint8_t> rgba;
    const unsigned channels = PixelImage::ConvertBytes(image.GetWidth(), image.GetHeight(), image.GetChannels(),
                                                       image.Pixels().data(), kSameOrder, true, rgba);
    if (channels != 4) return false;
    texture.SetTexels(image.GetWidth(), image.GetHeight(), rgba, GL_RGBA);
    // Flipped so texture rows run bottom to top; WriteInMemoryTexture reverses this when saving.
    // Clamping with a zero-alpha border keeps the decal from repeating outside its square.
    texture.FlipVertical();
    texture.SetParameters(GL_TEXTURE_2D, GL_LINEAR, GL_CLAMP);
    texture.SetEnvironmentMode(GL_DECAL);
    texture.SetBorderAlpha(0);
    return true;
}

std::string CTextureManager::SceneFolder() const
{
    // Empty while the scene has no file, in which case FindTextureFile tries only the path itself
    // and its bare name.
    if (m_sceneFilePath.empty()) return std::string();
    return fs::path(m_sceneFilePath).parent_path().string();
}

std::string CTextureManager::FindTextureFile(const std::string& path) const
{
    if (path.empty()) return std::string();
    const std::string slashed = WithSlashes(path);
    const std::string folder = SceneFolder();
    std::vector<std::string> candidates;
    // Candidates in order: the slashed path under the scene folder (relative paths only), the
    // slashed path as given, the bare name under the scene folder, then the bare name alone. With
    // folder "scenes" and path "img\wood.png" this gives "scenes/img/wood.png", "img/wood.png",
    // "scenes/wood.png", "wood.png".
    if (!IsAbsolutePath(slashed) && !folder.empty()) candidates.push_back((fs::path(folder) / slashed).string());
    candidates.push_back(slashed);
    const std::string bare = BareName(path);
    if (!folder.empty()) candidates.push_back((fs::path(folder) / bare).string());
    candidates.push_back(bare);
    for (const std::string& candidate : candidates)
        if (FileExists(candidate)) return candidate;
    return std::string();
}

GLTexture* CTextureManager::RegisterTexture(std::unique_ptr<GLTexture> texture, const std::string& path)
{
    GLTexture* raw = texture.get();
    m_ownedTextures.push_back(std::move(texture));
    m_textures.Add(raw);
    // The file name is stored absolute and normalised, keyed by texture ID. Textures registered
    // with an empty path have no entry, which is what makes StoreTextureRecords write them out.
    // Every registration also makes the texture current.
    if (!path.empty()) m_fileNames[raw->GetID()] = fs::absolute(fs::path(path)).lexically_normal().string();
    m_currentTexture = raw;
    return raw;
}

GLTexture* CTextureManager::LoadTextureFile(const std::string& requested)
{
    std::string path = requested;
    // An empty request opens a single-file dialog; cancelling returns null and changes nothing.
    if (path.empty()) {
        FileDialogRequest request;
        request.mode = FileDialogMode::OpenOne;
        request.filter = "All Files (*.*)|*.*||";
        path = AskFileName(request, m_dialogParent).toStdString();
        if (path.empty()) return nullptr;
    }
    const std::string found = FindTextureFile(path);
    if (found.empty()) return nullptr;
    auto texture = std::make_unique<GLTexture>();
    if (!ReadTextureFile(found, *texture)) return nullptr;
    return RegisterTexture(std::move(texture), found);
}

bool CTextureManager::LoadTextureInto(const std::string& path, GLTexture& texture)
{
    const std::string found = FindTextureFile(path);
    return !found.empty() && ReadTextureFile(found, texture);
}

void CTextureManager::LoadTextureAndRebuild(const std::string& path)
{
    if (LoadTextureFile(path)) RebuildToolbar();
    // Listeners are told even when loading failed, whereas the toolbar is rebuilt only when a
    // texture was added.
    SendTexturesChanged();
}

GLTexture* CTextureManager::MakeCheckerboard(int size, int square)
{
    // Non-positive sizes return null with nothing registered. For example, 1024 and 16 give a
    // 1024-texel square made of 16-texel squares, 64 along each side.
    if (size <= 0 || square <= 0) return nullptr;
    auto texture = std::make_unique<GLTexture>();
    texture->SetTexels(unsigned(size), unsigned(size), MakeCheckerboardTexels(unsigned(size), unsigned(square), true),
                       GL_RGBA);
    texture->SetParameters(GL_TEXTURE_2D, GL_LINEAR, GL_CLAMP);
    // Like a loaded decal, it fades out at its edge instead of smearing its last texels.
    texture->SetBorderAlpha(0);
    return RegisterTexture(std::move(texture), std::string());
}

GLTexture* CTextureManager::AddTexture(std::unique_ptr<GLTexture> texture)
{
    if (!texture) return nullptr;
    GLTexture* raw = RegisterTexture(std::move(texture), std::string());
    RebuildToolbar();
    return raw;
}

GLTexture* CTextureManager::AddPrivateTexture(std::unique_ptr<GLTexture> texture)
{
    if (!texture) return nullptr;
    GLTexture* raw = texture.get();
    m_ownedTextures.push_back(std::move(texture));
    m_privateCopies.Add(raw);
    return raw;
}

GLTexture* CTextureManager::MakePrivateCopy(SurfacePatchSceneObject& patch)
{
    GLTexture* texture = patch.GetTexture();
    if (!texture) return nullptr;
    // A patch already showing one of the private copies keeps it: that copy is released and
    // returned instead of stacking a second copy. Otherwise a copy of the shared texture replaces
    // it on this patch only.
    if (m_privateCopies.Find(texture->GetID()) == texture) {
        texture->Release();
        return texture;
    }
    GLTexture* copy = AddPrivateTexture(std::make_unique<GLTexture>(*texture));
    patch.SetTexture(copy);
    return copy;
}

std::string CTextureManager::GetTextureFileName(int id) const
{
    const auto found = m_fileNames.find(id);
    return found == m_fileNames.end() ? std::string() : found->second;
}

void CTextureManager::SelectTexture(int textureID)
{
    // Only IDs in m_textures are found here, so private copies and built-ins cannot be selected. A
    // found texture becomes current and is put on every selected patch.
    GLTexture* texture = m_textures.Find(textureID);
    if (!texture) return;
    m_currentTexture = texture;
    for (SurfacePatchSceneObject* patch : GetSelectedPatches()) {
        patch->SetTexture(texture);
        patch->NotifyListeners(nullptr);
    }
    SendTexturesChanged();
}

void CTextureManager::RefreshTextureImages()
{
    // Each texture with a recorded file is re-read into the same object, keeping its ID and every
    // patch that shows it. A file that cannot be found or read leaves that texture's texels
    // unchanged.
    for (const auto& [id, texture] : m_textures) {
        const std::string path = GetTextureFileName(id);
        if (!path.empty()) LoadTextureInto(path, *texture);
    }
    SendTexturesChanged();
}

void CTextureManager::CreateCheckerboardTexture(int size, int square)
{
    if (MakeCheckerboard(size, square)) RebuildToolbar();
}

void CTextureManager::MakeCheckerTexture()
{
    // 1024 texels square, with 16-texel checks.
    CreateCheckerboardTexture(1024, 16);
    SendTexturesChanged();
}

// ---------------------------------------------------------------------------------------
// Toolbar

void CTextureManager::RebuildToolbar()
{
    // The toolbar is refilled each time, but buttons and handlers are cached per texture ID and
    // made only once. Rebuilding therefore keeps each existing button.
    m_toolbar.ClearItems();
    m_toolbar.AddItem(m_openButton.get());
    for (const auto& [id, texture] : m_textures) {
        ToolbarButton& entry = m_textureButtons[id];
        if (!entry.button) {
            entry.button = std::make_unique<vrkui::HUDButton>("TextureButton", new vrkui::HUDExternalImageIcon(texture),
                                                              false, true);
            entry.button->SetBox(Wml::AxisAlignedBox2f(0.0f, kToolbarExtent, 0.0f, kToolbarExtent));
            entry.handler = std::make_unique<TextureManagerButtonHandler>(this, kTextureKind, id);
            entry.button->AddEventHandler(entry.handler.get());
        }
        m_toolbar.AddItem(entry.button.get());
    }
    m_toolbar.Relayout();
}

// ---------------------------------------------------------------------------------------
// Patches

void CTextureManager::AddPatchObject(SurfacePatchSceneObject* patch)
{
    if (!patch) return;
    patch->SetController(this);
    // The controller is set even for a patch already listed. The list itself is kept free of
    // duplicates, and the scene adds the patch and selects it.
    if (std::find(m_patches.begin(), m_patches.end(), patch) == m_patches.end()) m_patches.push_back(patch);
    if (m_scene) m_scene->AddAndSelect(patch);
}

SurfacePatchSceneObject* CTextureManager::CreatePatch(const Wml::Vector3f& p, const Wml::Vector3f& tangent, float radius,
                                                      GLTexture* texture)
{
    // The negated comparison also rejects NaN, and isfinite rejects infinity. Nothing is allocated
    // unless the computation can build a frame from the point and tangent.
    if (!m_computation || !(radius > 0.0f) || !std::isfinite(radius)) return nullptr;
    Wml::Frame3f frame;
    if (!m_computation->MakePatchFrame(p, tangent, frame)) return nullptr;
    auto* surfacePatch = new vrkimplicit::SurfacePatch();
    surfacePatch->SetFrame(frame);
    surfacePatch->SetRadius(radius);
    auto* object = new SurfacePatchSceneObject(surfacePatch, this);
    // A null texture argument means the current texture.
    object->SetTexture(texture ? texture : m_currentTexture);
    AddPatchObject(object);
    SendTexturesChanged();
    return object;
}

void CTextureManager::ForgetPatch(SurfacePatchSceneObject* patch)
{
    // Drops the patch from all three lists without deleting it; DiscardPatch decides who destroys
    // it.
    m_patches.erase(std::remove(m_patches.begin(), m_patches.end(), patch), m_patches.end());
    m_batch.erase(std::remove(m_batch.begin(), m_batch.end(), patch), m_batch.end());
    m_restored.erase(std::remove(m_restored.begin(), m_restored.end(), patch), m_restored.end());
}

void CTextureManager::DiscardPatch(SurfacePatchSceneObject* patch)
{
    ForgetPatch(patch);
    // With a scene, the scene disposes of the object (and may keep it for undo). Without one, it
    // is deleted here.
    if (m_scene) m_scene->DiscardObject(patch);
    else delete patch;
}

void CTextureManager::DeletePatch(SurfacePatchSceneObject* patch)
{
    if (!patch) return;
    DiscardPatch(patch);
    SendTexturesChanged();
}

// A dying patch only leaves the lists; no listener is told.
void CTextureManager::PatchDestroyed(SurfacePatchSceneObject* patch) { ForgetPatch(patch); }

SurfacePatchSceneObject* CTextureManager::GetSelectedPatch() const
{
    // A patch counts as selected when it is not inactive. The first such patch in list order is
    // returned.
    for (SurfacePatchSceneObject* patch : m_patches)
        if (!patch->IsInactive()) return patch;
    return nullptr;
}

std::vector<SurfacePatchSceneObject*> CTextureManager::GetSelectedPatches() const
{
    std::vector<SurfacePatchSceneObject*> selected;
    for (SurfacePatchSceneObject* patch : m_patches)
        if (!patch->IsInactive()) selected.push_back(patch);
    return selected;
}

void CTextureManager::SetBatch(const std::vector<SurfacePatchSceneObject*>& patches) { m_batch = patches; }

int CTextureManager::RemoveLastBatch()
{
    // The batch holds only living patches: a destroyed one leaves it at once.
    const std::vector<SurfacePatchSceneObject*> batch = m_batch;
    std::printf("Erasing %d patches\n", int(batch.size()));
    // The batch is cleared before the discards, so their ForgetPatch calls find it empty, and a
    // second call removes nothing. The count of patches removed is returned.
    m_batch.clear();
    for (SurfacePatchSceneObject* patch : batch) DiscardPatch(patch);
    SendTexturesChanged();
    return int(batch.size());
}

void CTextureManager::SetSelectedPatchType(int type)
{
    SurfacePatchSceneObject* patch = GetSelectedPatch();
    // Only types 0, 1 and 2 are accepted; anything else, or having no selection, changes nothing.
    if (!patch || type < 0 || type > 2) return;
    patch->SetPatchType(type);
    patch->MarkChanged();
}

void CTextureManager::CycleSelectedPatchType()
{
    SurfacePatchSceneObject* patch = GetSelectedPatch();
    if (!patch) return;
    // Cycles 0 to 1 to 2 and back to 0.
    const int type = (patch->GetPatchType() + 1) % 3;
    std::printf("New patch type: %d\n", type);
    patch->SetPatchType(type);
    patch->MarkChanged();
}

bool CTextureManager::MoveSelectedPatch(int how)
{
    SurfacePatchSceneObject* patch = GetSelectedPatch();
    if (!patch) return false;
    const auto at = std::find(m_patches.begin(), m_patches.end(), patch);
    const std::size_t index = std::size_t(at - m_patches.begin());
    bool moved = false;
    // With [A,B,C] and B selected: 1 gives [A,C,B], -1 gives [B,A,C], 2 moves B to the end and -2
    // to the front. Moves past either end do nothing, yet listeners are still told.
    if (how == 1 && index + 1 < m_patches.size()) {
        std::swap(m_patches[index], m_patches[index + 1]);
        moved = true;
    } else if (how == -1 && index > 0) {
        std::swap(m_patches[index], m_patches[index - 1]);
        moved = true;
    } else if (how == 2 && index + 1 < m_patches.size()) {
        m_patches.erase(at);
        m_patches.push_back(patch);
        moved = true;
    } else if (how == -2 && index > 0) {
        m_patches.erase(at);
        m_patches.insert(m_patches.begin(), patch);
        moved = true;
    }
    SendTexturesChanged();
    return moved;
}

void CTextureManager::ForEachPatch(const std::function<void(SurfacePatchSceneObject&)>& f)
{
    // Loops over a copy so the callback may remove or add patches.
    for (SurfacePatchSceneObject* patch : std::vector<SurfacePatchSceneObject*>(m_patches)) f(*patch);
}

void CTextureManager::InvalidateAllPatches()
{
    ForEachPatch([](SurfacePatchSceneObject& patch) { patch.Invalidate(); });
}

// ---------------------------------------------------------------------------------------
// Mesh and picking

vrkimplicit::IMesh* CTextureManager::GetMesh()
{
    // Recomputed only when stale. It takes the first surface's mesh, and only if that mesh has
    // triangles. The computation gets the result each time, including null.
    if (m_meshStale) {
        m_mesh = nullptr;
        if (m_surface) {
            std::vector<TreeSurface*> surfaces;
            m_surface->GetSurfaces(surfaces);
            if (!surfaces.empty() && surfaces.front()->Mesh().GetNumTriangles() > 0) m_mesh = &surfaces.front()->Mesh();
        }
        if (m_computation) m_computation->SetMesh(m_mesh);
        m_meshStale = false;
    }
    return m_mesh;
}

bool CTextureManager::PickRay(const Wml::Vector2f& position, Wml::Vector3f& origin, Wml::Vector3f& direction) const
{
    if (!m_camera || !std::isfinite(position.X()) || !std::isfinite(position.Y())) return false;
    int x = 0, y = 0, w = 0, h = 0;
    m_camera->GetViewPort(x, y, w, h);
    // The screen y, counted from the top, becomes a row counted from the bottom: with h = 600, y =
    // 0 gives row 599. The viewport's own x and y are not used.
    const int column = int(std::lround(position.X())), row = h - 1 - int(std::lround(position.Y()));
    return m_camera->GetPickRay(column, row, w, h, origin, direction);
}

bool CTextureManager::PickSurface(const Wml::Vector2f& position, Wml::Vector3f& hit) const
{
    Wml::Vector3f origin, direction;
    // Needs both a field and a valid pick ray before the field is searched.
    return m_field && PickRay(position, origin, direction) &&
           m_field->FindIntersection(origin, direction, hit, nullptr, 0.0f, 0.5f, 10);
}

SurfacePatchSceneObject* CTextureManager::FindPatchAt(const Wml::Vector3f& q, bool selectedOnly, bool alphaTest)
{
    if (!m_computation) return nullptr;
    // The computation's index refers to the candidate list actually passed. A negative or
    // out-of-range index yields null.
    const std::vector<SurfacePatchSceneObject*> candidates = selectedOnly ? GetSelectedPatches() : m_patches;
    const int index = m_computation->HitTest(candidates, q, alphaTest);
    return index >= 0 && std::size_t(index) < candidates.size() ? candidates[std::size_t(index)] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Commands

namespace {

template <typename T>
void Transfer(T& setting, T& control, bool toDialog)
{
    // One call site serves both directions: to the dialog when filling it, from the dialog when
    // applying.
    if (toDialog) control = setting;
    else setting = control;
}

}  // namespace

void CTextureManager::TransferSettings(CTextureSettingsDialog& d, bool toDialog)
{
    TextureSettings& s = m_settings;
    Transfer(s.particleSpacing, d.m_spacing, toDialog);
    Transfer(s.applyCheckerboard, d.m_applyCheckerboard, toDialog);
    Transfer(s.chamferSDT, d.m_chamferSDT, toDialog);
    Transfer(s.applyLinfNorm, d.m_applyLinfNorm, toDialog);
    Transfer(s.accumulatePoints, d.m_accumulatePoints, toDialog);
    Transfer(s.curvatureWeights, d.m_curvatureWeights, toDialog);
    Transfer(s.curvatureWeight, d.m_curvatureWeight, toDialog);
    Transfer(s.curvatureStop, d.m_curvatureStop, toDialog);
    Transfer(s.curvatureThreshold, d.m_curvatureThreshold, toDialog);
    Transfer(s.sinModulate, d.m_sinModulate, toDialog);
    Transfer(s.showSurfacePoints, d.m_showSurfacePoints, toDialog);
    Transfer(s.showSurfaceInfo, d.m_showSurfaceInfo, toDialog);
    Transfer(s.setVertexColors, d.m_setVertexColors, toDialog);
    Transfer(s.colorVoronoiRegions, d.m_colorVoronoiRegions, toDialog);
    // The two sliders hold positions, not values.
    if (toDialog) {
        d.m_sinModulationPosition = CTextureSettingsDialog::SineFactorToPosition(s.sinModulationFactor);
        d.m_maxDistancePosition = CTextureSettingsDialog::PatchRadiusToPosition(s.patchRadius);
    } else {
        s.sinModulationFactor = CTextureSettingsDialog::PositionToSineFactor(d.m_sinModulationPosition);
        s.patchRadius = CTextureSettingsDialog::PositionToPatchRadius(d.m_maxDistancePosition);
    }
}

void CTextureManager::ShowSettingsDialog()
{
    // Without a parent window nothing opens. The dialog is made once, refilled from the settings
    // on every showing, and shown modelessly.
    if (!m_dialogParent) return;
    if (!m_dialog) m_dialog = new CTextureSettingsDialog(m_dialogParent, this);
    TransferSettings(*m_dialog, true);
    CTextureSettingsDialog& d = *m_dialog;
    d.UpdateData(false);
    d.show();
    d.raise();
}

void CTextureManager::AskHybridThreshold()
{
    // The dialog is bounded to 0..1 and starts at the current threshold.
    CSetFloatValueDialog dialog(0.0f, 1.0f, m_settings.hybridDecalThreshold, "Hybrid Decal Threshold", false,
                                m_dialogParent);
    if (dialog.Ask() != QDialog::Accepted) return;
    m_settings.hybridDecalThreshold = dialog.GetFloatResult();
    ForEachPatch([](SurfacePatchSceneObject& patch) {
        // Only patches of type 1 are invalidated by a new threshold.
        if (patch.GetPatchType() == 1) patch.Invalidate();
    });
    SendTexturesChanged();
}

void CTextureManager::GenerateLappedTexture()
{
    CSetFloatValueDialog dialog(1.0f, 5000.0f, 50.0f, "Texture Patches", true, m_dialogParent);
    if (dialog.Ask() != QDialog::Accepted) return;
    // The clamp repeats the dialog's 1..5000 range, so the count is never zero or negative.
    const int count = std::clamp(dialog.GetIntResult(), 1, 5000);
    std::vector<Wml::Frame3f> frames;
    // GetMesh has to run before LappedTextureFrames, since it is what hands the mesh to the
    // computation. Any failure creates no patches.
    if (!m_computation || !GetMesh() || !m_computation->LappedTextureFrames(count, frames)) return;
    std::vector<SurfacePatchSceneObject*> made;
    for (const Wml::Frame3f& frame : frames) {
        auto* surfacePatch = new vrkimplicit::SurfacePatch();
        surfacePatch->SetFrame(frame);
        // Without a positive patch radius in the settings, each patch gets 0.1.
        surfacePatch->SetRadius(m_settings.patchRadius > 0.0f ? m_settings.patchRadius : 0.1f);
        auto* object = new SurfacePatchSceneObject(surfacePatch, this);
        object->SetTexture(m_currentTexture);
        AddPatchObject(object);
        made.push_back(object);
    }
    // The batch is replaced, so RemoveLastBatch undoes only the most recent generation.
    SetBatch(made);
    SendTexturesChanged();
}

void CTextureManager::BakePatches()
{
    // Both switches are forced on, so migration runs and the baked positions are used from now on.
    m_settings.enablePatchMigration = true;
    m_settings.useBakedPositions = true;
    if (m_computation) ForEachPatch([this](SurfacePatchSceneObject& patch) { m_computation->BakePatch(patch); });
    SendTexturesChanged();
}

bool CTextureManager::ExportCompositedTexture()
{
    vrkimplicit::IMesh* mesh = GetMesh();
    if (m_patches.empty() || !m_computation || !mesh) return false;
    // The atlas is recomputed only when its vertex count differs from the mesh's. ForgetMesh
    // empties it, so a new mesh leads to a new atlas.
    if (m_surfaceAtlas.at.size() != mesh->GetNumVertices() &&
        !m_computation->SurfaceAtlas(kCompositeRegions, m_surfaceAtlas.at, m_surfaceAtlas.chart))
        return false;
    // Stale patches are rebuilt first so the composite shows them as they are now.
    UpdateStalePatches();
    std::vector<uint8_t> rgba;
    if (!RenderPatchComposite(m_patches, m_surfaceAtlas, kCompositeSize, rgba)) return false;
    // Rows top to bottom as files hold them, so that v runs up the picture.
    PixelImage image(kCompositeSize, kCompositeSize, 3);
    // Rows are reversed and alpha is dropped: with a 512 composite, image row 0 takes RGBA row
    // 511, copying 3 of every 4 bytes.
    for (unsigned y = 0; y < unsigned(kCompositeSize); ++y)
        for (unsigned x = 0; x < unsigned(kCompositeSize); ++x)
            std::copy_n(&rgba[(std::size_t(kCompositeSize - 1 - y) * kCompositeSize + x) * 4], 3, image.Pixel(x, y));
    const std::string path =
        AskSaveName("bmp", "*.bmp", "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||", m_dialogParent).toStdString();
    if (path.empty()) return false;
    if (!image.Save(path)) {
        ShowMessageBox("Error Saving File");
        return false;
    }
    return true;
}

bool CTextureManager::OnCommand(unsigned id)
{
    SurfacePatchSceneObject* selected = nullptr;
    switch (id) {
    case ID_TEXTURE_SETTINGS: ShowSettingsDialog(); return true;
    case ID_EXPORT_TEXTURE_COMPOSITED: ExportCompositedTexture(); return true;
    case ID_EXPORT_TEXTURE_PATCH:
    case ID_EXPORT_TEXTURE_RESAMPLED_PATCH: {
        // The last selected patch is exported; one with an empty mesh is treated as no selection.
        const std::vector<SurfacePatchSceneObject*> chosen = GetSelectedPatches();
        SurfacePatchSceneObject* patch = chosen.empty() ? nullptr : chosen.back();
        if (!patch || patch->GetPatch().GetMesh().GetNumTriangles() == 0) {
            ShowMessageBox("No patch selected!");
            return true;
        }
        vrkimplicit::TriangleMesh resampled;
        const vrkimplicit::TriangleMesh* mesh = &patch->GetPatch().GetMesh();
        if (id == ID_EXPORT_TEXTURE_RESAMPLED_PATCH) {
            if (!patch->GetPatch().ReSample(resampled, 50)) {
                ShowMessageBox("Resampling Failed!");
                return true;
            }
            mesh = &resampled;
        }
        const std::string path =
            AskSaveName("obj", "patch.obj", "Mesh Files (*.obj *.m)|*.obj;*.m|All Files (*)|*||", m_dialogParent)
                .toStdString();
        if (path.empty()) return true;
        // An ".m" extension selects MeshLite; any other name is written as OBJ.
        const bool meshLite = fs::path(path).extension() == ".m";
        std::string error;
        if (!vrkimplicit::WriteExportFile(*mesh, nullptr, path,
                                          meshLite ? vrkimplicit::ExportFormat::MeshLite : vrkimplicit::ExportFormat::OBJ,
                                          &error))
            ShowMessageBox("Error Saving File");
        return true;
    }
    // Cases ending in break share the final SendTexturesChanged, while cases that return do their
    // own notifying or none.
    case ID_TEXTURE_SHOW_PATCHES: m_settings.showTexturePatches = !m_settings.showTexturePatches; break;
    case ID_TEXTURE_LOAD: LoadTextureAndRebuild(std::string()); return true;
    case ID_TEXTURE_SHOW_LAST_MESH_PARAM:
        // On: the mesh shows the current texture through the distance display's coordinates.
        m_settings.showLastMeshParameterization = !m_settings.showLastMeshParameterization;
        m_distanceDisplayStale = true;
        // Coloring mode 1 while the parameterization is shown, 0 when it is switched off.
        SendMeshColoringChanged(m_settings.showLastMeshParameterization ? 1 : 0);
        break;
    case ID_TEXTURE_REFRESH_IMAGES: RefreshTextureImages(); return true;
    case ID_TEXTURE_SET_ALL_TO_CURRENT:
        ForEachPatch([this](SurfacePatchSceneObject& patch) {
            patch.SetTexture(m_currentTexture);
            patch.NotifyListeners(nullptr);
        });
        break;
    case ID_TEXTURE_COLOR_DECALS:
        m_settings.colourDecals = !m_settings.colourDecals;
        InvalidateAllPatches();
        break;
    case ID_TEXTURE_MOVE_SELECTION_UP: MoveSelectedPatch(1); return true;
    case ID_TEXTURE_MOVE_SELECTION_DOWN: MoveSelectedPatch(-1); return true;
    case ID_TEXTURE_MOVE_SELECTION_TO_TOP: MoveSelectedPatch(2); return true;
    case ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM: MoveSelectedPatch(-2); return true;
    case ID_TEXTURE_FLIP_X:
    case ID_TEXTURE_FLIP_Y:
        // Mirror axis 0 for the X command, 1 for Y; only the first selected patch flips.
        if ((selected = GetSelectedPatch())) selected->Mirror(id == ID_TEXTURE_FLIP_X ? 0 : 1);
        break;
    case ID_TEXTURE_GENERATE_LAPPED: GenerateLappedTexture(); return true;
    case ID_TEXTURE_REMOVE_LAST_LAPPED: RemoveLastBatch(); return true;
    case ID_TEXTURE_MODULATE_VISIBILITY:
        m_settings.modulateVisibilityWithLight = !m_settings.modulateVisibilityWithLight;
        break;
    case ID_TEXTURE_DETECT_WRAPPED_DECALS: m_settings.detectWrappedDecals = !m_settings.detectWrappedDecals; break;
    case ID_TEXTURE_REPAIR_WRAPPED_DECALS: m_settings.repairWrappedDecals = !m_settings.repairWrappedDecals; break;
    case ID_TEXTURE_SET_HYBRID_THRESHOLD: AskHybridThreshold(); return true;
    case ID_TEXTURE_ENABLE_PATCH_MIGRATION: m_settings.enablePatchMigration = !m_settings.enablePatchMigration; break;
    case ID_TEXTURE_BAKE_PATCHES: BakePatches(); return true;
    case ID_TEXTURE_USE_BAKED_POSITIONS: m_settings.useBakedPositions = !m_settings.useBakedPositions; break;
    // Unknown commands return false so another handler may take them.
    default: return false;
    }
    SendTexturesChanged();
    return true;
}

bool CTextureManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    switch (id) {
    case ID_TEXTURE_SETTINGS: state.Enable(m_dialogParent != nullptr); return true;
    // Compositing needs at least one patch and a computation.
    case ID_EXPORT_TEXTURE_COMPOSITED: state.Enable(!m_patches.empty() && m_computation); return true;
    case ID_EXPORT_TEXTURE_PATCH:
    case ID_EXPORT_TEXTURE_RESAMPLED_PATCH:
    case ID_TEXTURE_LOAD:
    case ID_TEXTURE_REFRESH_IMAGES:
    case ID_TEXTURE_SET_ALL_TO_CURRENT:
    case ID_TEXTURE_GENERATE_LAPPED:
    case ID_TEXTURE_REMOVE_LAST_LAPPED:
    case ID_TEXTURE_SET_HYBRID_THRESHOLD:
    case ID_TEXTURE_BAKE_PATCHES: return true;
    case ID_TEXTURE_MOVE_SELECTION_UP:
    case ID_TEXTURE_MOVE_SELECTION_DOWN:
    case ID_TEXTURE_MOVE_SELECTION_TO_TOP:
    case ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM:
    case ID_TEXTURE_FLIP_X:
    case ID_TEXTURE_FLIP_Y: state.Enable(GetSelectedPatch() != nullptr); return true;
    case ID_TEXTURE_SHOW_PATCHES: state.SetCheck(m_settings.showTexturePatches); return true;
    case ID_TEXTURE_SHOW_LAST_MESH_PARAM: state.SetCheck(m_settings.showLastMeshParameterization); return true;
    case ID_TEXTURE_COLOR_DECALS: state.SetCheck(m_settings.colourDecals); return true;
    case ID_TEXTURE_MODULATE_VISIBILITY: state.SetCheck(m_settings.modulateVisibilityWithLight); return true;
    case ID_TEXTURE_DETECT_WRAPPED_DECALS: state.SetCheck(m_settings.detectWrappedDecals); return true;
    case ID_TEXTURE_REPAIR_WRAPPED_DECALS:
        state.SetCheck(m_settings.repairWrappedDecals);
        // Repairing wrapped decals is enabled only while detection is on. Likewise, baked
        // positions are enabled only while migration is on.
        state.Enable(m_settings.detectWrappedDecals);
        return true;
    case ID_TEXTURE_ENABLE_PATCH_MIGRATION: state.SetCheck(m_settings.enablePatchMigration); return true;
    case ID_TEXTURE_USE_BAKED_POSITIONS:
        state.SetCheck(m_settings.useBakedPositions);
        state.Enable(m_settings.enablePatchMigration);
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Listeners

void CTextureManager::OnSceneChanged() { SendTexturesChanged(); }

void CTextureManager::OnSelectionChanged(const Selection&) { SendTexturesChanged(); }

namespace {

// Nearest crossing of a ray with a triangle mesh (Moeller-Trumbore); false without one.
bool IntersectMesh(const vrkimplicit::IMesh& mesh, const Wml::Vector3f& origin, const Wml::Vector3f& direction,
                   Wml::Vector3f& hit)
{
    // The nearest distance starts at the float maximum; if it is still there after the loop, no
    // triangle was hit.
    float best = std::numeric_limits<float>::max();
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned a = 0, b = 0, c = 0;
        mesh.GetTriangle(t, a, b, c);
        Wml::Vector3f p0, p1, p2;
        mesh.GetVertex(a, p0);
        mesh.GetVertex(b, p1);
        mesh.GetVertex(c, p2);
        const Wml::Vector3f e1 = p1 - p0, e2 = p2 - p0, h = direction.Cross(e2);
        const float det = e1.Dot(h);
        // A determinant near zero means the ray runs parallel to the triangle's plane, so that
        // triangle is skipped.
        if (std::fabs(det) < 1e-12f) continue;
        const Wml::Vector3f s = origin - p0;
        const float u = s.Dot(h) / det;
        // Barycentric u and v must both lie in [0,1] with u + v ≤ 1 for the crossing to be inside
        // the triangle.
        if (u < 0.0f || u > 1.0f) continue;
        const Wml::Vector3f q = s.Cross(e1);
        const float v = direction.Dot(q) / det;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float distance = e2.Dot(q) / det;
        // Only positive distances count, so triangles behind the ray's origin are ignored and the
        // nearest one in front wins.
        if (distance > 0.0f && distance < best) best = distance;
    }
    if (best == std::numeric_limits<float>::max()) return false;
    // The distance is measured in units of the direction's length, so the hit is origin +
    // direction · t.
    hit = origin + direction * best;
    return true;
}

}  // namespace

int CTextureManager::OnInputEvent(const vrkui::InputEvent& event)
{
    // Only right presses with a camera are handled; every other event passes on.
    if (!event.IsRightPress() || !m_camera) return vrkui::INPUT_PASS;
    vrkimplicit::IMesh* mesh = GetMesh();
    // Picking works only on a TriangleMesh; any other mesh kind, or none, lets the event pass.
    if (!dynamic_cast<vrkimplicit::TriangleMesh*>(mesh)) return vrkui::INPUT_PASS;
    Wml::Vector3f origin, direction, hit;
    if (!PickRay(Wml::Vector2f(float(event.x), float(event.y)), origin, direction) ||
        !IntersectMesh(*mesh, origin, direction, hit))
        return vrkui::INPUT_PASS;
    m_probePoint = hit;
    if (m_settings.accumulatePoints) m_collectedPoints.push_back(hit);
    // Marks the distance display stale so the next PrepareTextureDisplay recomputes from the new
    // probe point. Mesh coloring is switched to mode 1.
    m_distanceDisplayStale = true;
    SendTexturesChanged();
    SendMeshColoringChanged(1);
    return vrkui::INPUT_CONSUME;
}

void CTextureManager::Apply()
{
    if (!m_dialog) return;
    CTextureSettingsDialog& d = *m_dialog;
    // If the dialog's validation fails, the settings are left untouched.
    if (!d.UpdateData(true)) return;
    TransferSettings(d, false);
    // Turning accumulation off discards the points collected so far.
    if (!m_settings.accumulatePoints) m_collectedPoints.clear();
    if (m_settings.setVertexColors) ColorMesh();
    m_distanceDisplayStale = true;
    SendTexturesChanged();
}

void CTextureManager::ForgetMesh()
{
    m_meshStale = true;
    m_distanceDisplayStale = true;
    // Emptying the atlas makes the next export rebuild it for the new mesh; the computation is
    // reset as well.
    m_surfaceAtlas = CompositeLayout();
    if (m_computation) m_computation->Reset();
}

void CTextureManager::GenerateSurfacePoints()
{
    // Forgets the mesh and fetches it again at once, so the computation receives the current mesh
    // now rather than at first use.
    ForgetMesh();
    GetMesh();
    SendTexturesChanged();
}

int CTextureManager::ReassignMeshTextureParameters()
{
    if (!m_computation || !GetMesh()) return 0;
    // With a patch radius r, the width is √2·r (r = 0.1 gives about 0.141). Otherwise the
    // computation's maximum distance is used. A non-positive width assigns nothing and returns
    // mode 0.
    const float width =
        m_settings.patchRadius > 0.0f ? std::sqrt(2.0f) * m_settings.patchRadius : m_computation->GetMaxDistance();
    return width > 0.0f ? m_computation->AssignMeshTextureParameters(0.5f, width) : 0;
}

void CTextureManager::ColorMesh()
{
    if (!m_computation || !GetMesh()) return;
    // Distances beyond the last selected patch's radius, else the patch radius, show dark.
    const std::vector<SurfacePatchSceneObject*> selected = GetSelectedPatches();
    // When there is no selection and no positive patch radius, the limit is FLT_MAX and nothing is
    // darkened.
    float limit = FLT_MAX;
    if (!selected.empty()) limit = selected.back()->GetPatch().GetRadius();
    else if (m_settings.patchRadius > 0.0f) limit = m_settings.patchRadius;
    // Listeners hear of new colours only when the computation reports that it coloured the mesh.
    if (m_computation->ColorMesh(limit)) SendMeshColorsUpdated();
}

void CTextureManager::AssignTextureParameters()
{
    const int mode = ReassignMeshTextureParameters();
    if (mode != 0 && m_settings.showLastMeshParameterization) SendMeshColoringChanged(mode);
    SendTexturesChanged();
}

void CTextureManager::AddFurthestPoint()
{
    if (!m_computation || !dynamic_cast<vrkimplicit::TriangleMesh*>(GetMesh())) return;
    // Farthest-point sampling: the particle farthest along the surface from the collected points
    // (the first one: from the last distances' source) joins them; they then seed the 20 regions
    // (one per point when there are more).
    Wml::Vector3f farthest;
    // If the computation finds no farthest point, nothing is added and listeners are not told.
    if (!m_computation->FarthestPoint(m_collectedPoints, farthest)) return;
    m_collectedPoints.push_back(farthest);
    if (m_settings.chamferSDT)
        m_computation->SegmentIntoRegions(m_collectedPoints, std::max<int>(20, int(m_collectedPoints.size())));
    else
        ShowMessageBox("Removed!");
    SendTexturesChanged();
}

bool CTextureManager::PrepareTextureDisplay()
{
    // Runs once per staleness: the flag is cleared before the work, so a failed computation is not
    // retried on every frame.
    if (!m_distanceDisplayStale || !m_computation || !GetMesh()) return false;
    m_distanceDisplayStale = false;
    using Clock = std::chrono::steady_clock;
    if (!m_settings.chamferSDT) {
        // Not while the view paints: the message comes when the event loop is free.
        QTimer::singleShot(0, [] { ShowMessageBox("Removed!"); });
    } else if (!m_settings.accumulatePoints) {
        const auto start = Clock::now();
        const float e = m_computation->GetMaxEdgeLength();
        // Distances spread as far as the longest edge plus the patch radius (0.02 + 0.1 = 0.12).
        // Without a radius the spread is unlimited. Nothing is recomputed while points accumulate.
        const float reach = m_settings.patchRadius > 0.0f ? e + m_settings.patchRadius : FLT_MAX;
        if (m_computation->ComputeSurfaceDistances(m_probePoint, reach))
            std::printf("Time to run SDT was %f\n", std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (m_settings.setVertexColors) ColorMesh();
    const auto start = Clock::now();
    // The timing is printed only when parameters were actually assigned (mode not 0).
    if (ReassignMeshTextureParameters() != 0)
        std::printf("Time to assign tex params was %f\n", std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

void CTextureManager::AddPatch()
{
    // A patch at the probe point, turned along the view's right axis.
    if (!GetMesh() || !m_camera) return;
    // The patch sits at the last probe point, with the radius falling back to 0.1.
    const float radius = m_settings.patchRadius > 0.0f ? m_settings.patchRadius : 0.1f;
    CreatePatch(m_probePoint, m_camera->GetFrame().Axis(0), radius, nullptr);
}

void CTextureManager::OnSurfaceChanged()
{
    // The mesh is forgotten first and patches are invalidated last, so each patch rebuilds against
    // the new mesh.
    ForgetMesh();
    SendTexturesChanged();
    InvalidateAllPatches();
}

void CTextureManager::PatchChanged(SurfacePatchSceneObject*) { SendTexturesChanged(); }

void CTextureManager::UpdatePatch(SurfacePatchSceneObject* patch)
{
    // Without a patch or a computation, nothing happens.
    if (!patch || !m_computation) return;
    if (!GetMesh()) {
        // No surface: the patch keeps frame, texture and handles and draws nothing.
        patch->GetPatch().GetMesh().Clear();
        return;
    }
    if (auto* line = dynamic_cast<SurfaceLineSceneObject*>(patch)) {
        // The line's radius and frame follow its ends on the surface: no undo step of their own.
        const float radius = line->GetRadius();
        const Wml::Frame3f frame = line->GetPatch().GetFrame();
        // Radius and frame are compared before and after the rebuild, and the change is absorbed
        // into the scene's history only if something moved.
        RebuildSurfaceLine(*line);
        if (m_scene && (line->GetRadius() != radius || !SameFrame(frame, line->GetPatch().GetFrame())))
            m_scene->AbsorbObjectChange(line);
        SendTexturesChanged();
        return;
    }
    vrkimplicit::SurfacePatch& surfacePatch = patch->GetPatch();
    // Migration runs before the update, so the update uses the migrated frame.
    if (m_settings.enablePatchMigration) FollowSurface(*patch);
    if (!m_computation->UpdatePatch(surfacePatch, surfacePatch.GetFrame(), surfacePatch.GetRadius(), patch->GetPatchType()))
        surfacePatch.GetMesh().Clear();
    // Mesh coloring goes back to mode 0 after a patch update.
    SendMeshColoringChanged(0);
}

void CTextureManager::FollowSurface(SurfacePatchSceneObject& patch)
{
    // Following the surface is no edit of its own: no undo step.
    const Wml::Frame3f before = patch.GetPatch().GetFrame();
    m_computation->MigratePatch(patch);
    // The migrated frame is absorbed into the existing history entry only if it actually changed.
    if (m_scene && !SameFrame(before, patch.GetPatch().GetFrame())) m_scene->AbsorbObjectChange(&patch);
}

// ---------------------------------------------------------------------------------------
// The patches as the scene's objects: removal by "Remove", undo and redo

bool CTextureManager::OwnsObject(vrkui::SceneObject* object) const
{
    auto* patch = dynamic_cast<SurfacePatchSceneObject*>(object);
    // Only patches whose controller is this manager are owned; any other object, or a non-patch,
    // is not.
    return patch && patch->GetController() == this;
}

void CTextureManager::RemoveOwnedObject(vrkui::SceneObject* object)
{
    if (OwnsObject(object)) DeletePatch(static_cast<SurfacePatchSceneObject*>(object));
}

void CTextureManager::OnOwnedObjectLeft(vrkui::SceneObject* object)
{
    // Leaving the scene, through removal or undo, only takes the patch off the lists. The object
    // itself is not deleted here.
    ForgetPatch(static_cast<SurfacePatchSceneObject*>(object));
    SendTexturesChanged();
}

void CTextureManager::OnOwnedObjectReturned(vrkui::SceneObject* object)
{
    auto* patch = static_cast<SurfacePatchSceneObject*>(object);
    // A patch already listed is left where it is.
    if (std::find(m_patches.begin(), m_patches.end(), patch) != m_patches.end()) return;
    // In the list before the first patch that follows it among the scene's objects.
    const auto& objects = m_scene->GetSceneObjectManager().GetObjects();
    const auto self = std::find(objects.begin(), objects.end(), object);
    // The patch goes before the first listed patch found after it among the scene's objects. With
    // scene objects [A, Q, B] and m_patches [A, B], returning Q gives [A, Q, B]; with nothing
    // after it, Q goes at the end.
    const auto at = std::find_if(m_patches.begin(), m_patches.end(), [&](SurfacePatchSceneObject* other) {
        return std::find(self, objects.end(), other) != objects.end();
    });
    m_patches.insert(at, patch);
    // The surface may have changed while it was away.
    patch->Invalidate();
    SendTexturesChanged();
}

void CTextureManager::StoreHistoryValues(vrkui::SceneObject* object, Wml::SerializerRecord& record)
{
    auto* patch = static_cast<SurfacePatchSceneObject*>(object);
    record.SetValue("HistoryPatchType", patch->GetPatchType());
    // The texture is stored by ID, with -1 when the patch has none.
    record.SetValue("HistoryTexture", patch->GetTexture() ? patch->GetTexture()->GetID() : -1);
    // A line's ends are no part of its record.
    Wml::Vector3f start, end;
    // Line ends are stored only for patches that have two control points.
    if (patch->GetControlPoint(0, start) && patch->GetControlPoint(1, end)) {
        record.SetValue("HistoryLineStart", start);
        record.SetValue("HistoryLineEnd", end);
    }
}

void CTextureManager::OnOwnedObjectRestored(vrkui::SceneObject* object, const Wml::SerializerRecord& record)
{
    auto* patch = static_cast<SurfacePatchSceneObject*>(object);
    int type = 0, texture = -1;
    if (record.GetValue("HistoryPatchType", type, 0)) patch->SetPatchType(type);
    if (record.GetValue("HistoryTexture", texture, -1))
        if (GLTexture* found = FindAnyTexture(texture); found || texture < 0) patch->SetTexture(found);
    Wml::Vector3f start, end;
    // Both ends must be present before either is restored.
    if (record.GetValue("HistoryLineStart", start, Wml::Vector3f::ZERO) &&
        record.GetValue("HistoryLineEnd", end, Wml::Vector3f::ZERO)) {
        patch->SetControlPoint(0, start, true);
        patch->SetControlPoint(1, end, true);
    }
    // The frame exactly as it was (reading a record re-orthonormalises it).
    Wml::Frame3f frame;
    if (record.GetValue("PatchFrame", frame, Wml::Frame3f())) patch->GetPatch().SetFrame(frame);
    // Invalidating makes the patch rebuild against the current surface.
    patch->Invalidate();
}

GLTexture* CTextureManager::FindAnyTexture(int id) const
{
    // Searches loaded textures, then private copies, then built-ins; negative IDs return null at
    // once.
    if (id < 0) return nullptr;
    if (GLTexture* texture = m_textures.Find(id)) return texture;
    if (GLTexture* texture = m_privateCopies.Find(id)) return texture;
    for (const auto& builtIn : m_builtIn)
        if (builtIn && builtIn->GetID() == id) return builtIn.get();
    return nullptr;
}

bool CTextureManager::OnTapGesture(const Wml::Vector2<float>& point)
{
    // Gestures act only while patches are shown and there is at least one.
    if (!m_settings.showTexturePatches || m_patches.empty()) return false;
    Wml::Vector3f hit;
    if (!PickSurface(point, hit)) return false;
    // A tap looks at every patch with alpha testing on, and selects only the one it finds.
    SurfacePatchSceneObject* patch = FindPatchAt(hit, false, true);
    if (!patch) return false;
    if (m_scene) m_scene->SelectOnly(patch);
    SendTexturesChanged();
    return true;
}

bool CTextureManager::OnScribbleGesture(const Wml::Box2<float>& box)
{
    if (!m_settings.showTexturePatches || m_patches.empty()) return false;
    Wml::Vector3f hit;
    if (!PickSurface(box.Center, hit)) return false;
    // A scribble looks only at selected patches, with alpha testing off, and deletes the one under
    // the centre of the scribble's box.
    SurfacePatchSceneObject* patch = FindPatchAt(hit, true, false);
    if (!patch) return false;
    DeletePatch(patch);
    return true;
}

bool CTextureManager::IsSketchBoundHere()
{
    // Without a view key the sketch counts as bound here.
    return !m_viewKey || (GetSketchManager() && GetSketchManager()->IsBoundTo(m_viewKey));
}

// Suggestions are claimed only while the sketch is bound here and some patch is selected.
bool CTextureManager::ClaimsSuggestions() { return IsSketchBoundHere() && GetSelectedPatch() != nullptr; }


// ---------------------------------------------------------------------------------------
// Drawing

bool CTextureManager::BindCurrentTexture()
{
    // A current texture without texels is not bound, and the false return tells the caller so.
    if (!m_currentTexture || !m_currentTexture->HasTexels()) return false;
    m_currentTexture->Bind();
    return true;
}

void CTextureManager::UnbindCurrentTexture()
{
    if (m_currentTexture) m_currentTexture->Unbind();
}

bool CTextureManager::PatchVisibleUnderLight(SurfacePatchSceneObject& patch) const
{
    // Without a camera every patch counts as visible.
    if (!m_camera) return true;
    const Wml::Frame3f cameraFrame = m_camera->GetFrame();
    const Wml::Vector3f n = patch.GetFrame().Axis(2);
    const Wml::Vector3f view = -cameraFrame.Axis(2);
    Wml::Vector3f light = cameraFrame.Axis(0) + cameraFrame.Axis(1);
    light.Normalize();
    // Visible only when the patch normal has a negative dot product with both the view direction
    // and a light halfway between the camera's right and up axes.
    return n.Dot(view) < 0.0f && n.Dot(light) < 0.0f;
}

void CTextureManager::DrawLineOverlay(SurfaceLineSceneObject& line)
{
    // The line's own texture and length scale are swapped out only for this draw and put back
    // afterwards.
    GLTexture* own = line.GetTexture();
    const float scale = line.GetLengthScale();
    line.SetTexture(line.GetStrokeTexture());
    // The width is floored at 1e-6 against division by zero. Radius 0.1 and width 0.05 give a
    // length scale of 16 · 0.1 / 0.05 = 32.
    line.SetLengthScale(16.0f * line.GetRadius() / std::max(line.GetWidth(), 1e-6f));
    line.Draw(GL_MODULATE, true);
    line.SetTexture(own);
    line.SetLengthScale(scale);
}

void CTextureManager::UpdateStalePatches()
{
    if (!m_computation || !GetMesh()) return;
    std::vector<IPatchComputation::PatchJob> jobs;
    for (SurfacePatchSceneObject* patch : m_patches) {
        // Up-to-date patches are skipped, and so are lines, which rebuild through UpdatePatch
        // instead.
        if (patch->IsUpToDate() || dynamic_cast<SurfaceLineSceneObject*>(patch)) continue;
        if (m_settings.enablePatchMigration) FollowSurface(*patch);
        IPatchComputation::PatchJob job;
        job.patch = &patch->GetPatch();
        job.frame = job.patch->GetFrame();
        job.radius = job.patch->GetRadius();
        job.type = patch->GetPatchType();
        jobs.push_back(job);
    }
    // Each patch's own update then finds its result made for this mesh.
    if (jobs.size() > 1) m_computation->UpdatePatches(jobs);
}

void CTextureManager::DrawPatches()
{
    if (!m_settings.showTexturePatches || m_patches.empty()) return;
    UpdateStalePatches();
    const GLStateScope saved(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    // Patches are drawn in list order from a copy of the list, so drawing cannot disturb the loop.
    for (SurfacePatchSceneObject* patch : std::vector<SurfacePatchSceneObject*>(m_patches)) {
        if (m_settings.modulateVisibilityWithLight && !PatchVisibleUnderLight(*patch)) continue;
        patch->Draw(GL_MODULATE, !m_settings.colourDecals);
        auto* line = dynamic_cast<SurfaceLineSceneObject*>(patch);
        if (line && line->GetStrokeTexture()) DrawLineOverlay(*line);
    }
    // The selection: the red outline of each selected patch's parameter square.
    if (GLTexture* outline = m_builtIn[0].get(); outline && outline->HasTexels()) {
        for (SurfacePatchSceneObject* patch : GetSelectedPatches()) {
            GLTexture* own = patch->GetTexture();
            patch->SetTexture(outline);
            patch->Draw(GL_REPLACE, true);
            patch->SetTexture(own);
        }
    }
    // Collected points are drawn as 5-pixel white dots with texturing off.
    if (m_settings.accumulatePoints && !m_collectedPoints.empty()) {
        glDisable(GL_TEXTURE_2D);
        glPointSize(5.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_POINTS);
        for (const Wml::Vector3f& p : m_collectedPoints) glVertex3f(p.X(), p.Y(), p.Z());
        glEnd();
    }
}

// ---------------------------------------------------------------------------------------
// Scene-file records

std::string CTextureManager::WriteInMemoryTexture(GLTexture& texture)
{
    // Nothing is written without a scene file, without texels, or with fewer than 3 bytes per
    // texel.
    if (m_sceneFilePath.empty() || !texture.HasTexels() || texture.GetBytesPerTexel() < 3) return std::string();
    const fs::path scene(m_sceneFilePath);
    // For the scene "a/house.scn", textures go to "a/house_textures" as "texture7.png" for texture
    // ID 7.
    const fs::path folder = scene.parent_path() / (scene.stem().string() + "_textures");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::string();
    // Rows back to top-to-bottom order, alpha kept.
    PixelImage image(texture.GetWidth(), texture.GetHeight(), texture.GetBytesPerTexel());
    const std::size_t row = std::size_t(texture.GetWidth()) * texture.GetBytesPerTexel();
    for (unsigned y = 0; y < texture.GetHeight(); ++y)
        std::copy_n(texture.Texel(0, texture.GetHeight() - 1 - y), row, image.Pixel(0, y));
    const fs::path file = folder / ("texture" + std::to_string(texture.GetID()) + ".png");
    if (!image.Save(file.string())) return std::string();
    // The written file is recorded, so later saves reuse it instead of writing it again.
    m_fileNames[texture.GetID()] = file.string();
    return file.string();
}

bool CTextureManager::StoreTextureRecords(std::vector<unsigned>& ids,
                                          const std::function<Wml::SerializerValues*(unsigned& id)>& createRecord)
{
    const std::string folder = SceneFolder();
    // The loaded textures, then the private ones patches show (blur copies, pasted cuts): those
    // come back as loaded textures.
    std::vector<GLTexture*> textures;
    for (const auto& entry : m_textures) textures.push_back(entry.second);
    for (SurfacePatchSceneObject* patch : m_patches) {
        GLTexture* own = patch->GetTexture();
        // A private copy is saved only while some patch shows it, and only once however many
        // patches show it.
        if (own && m_privateCopies.Find(own->GetID()) == own &&
            std::find(textures.begin(), textures.end(), own) == textures.end())
            textures.push_back(own);
    }
    for (GLTexture* texture : textures) {
        const int id = texture->GetID();
        unsigned recordID = 0;
        Wml::SerializerValues* record = createRecord(recordID);
        // A record that cannot be created stops the store with false.
        if (!record) return false;
        // Negative texture IDs are stored as 0.
        record->SetValue("TextureID", unsigned(std::max(0, id)));
        std::string path = GetTextureFileName(id);
        // Textures whose file is missing are written from memory. If that fails too, the record
        // carries no Filename, and restoring will skip it.
        if (path.empty() || !FileExists(path)) path = WriteInMemoryTexture(*texture);
        if (!path.empty()) {
            std::string stored = path;
            if (!folder.empty()) {
                std::error_code error;
                const fs::path relative = fs::relative(fs::path(path), fs::path(folder), error);
                // Stored relative to the scene folder with forward slashes. If the relative path
                // cannot be formed, the absolute path is stored.
                if (!error && !relative.empty()) stored = relative.generic_string();
            }
            record->SetValue("Filename", stored);
        }
        ids.push_back(recordID);
    }
    return true;
}

bool CTextureManager::StoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    std::vector<unsigned> ids;
    const bool stored = StoreTextureRecords(ids, [serializer](unsigned& id) -> Wml::SerializerValues* {
        Wml::SerializerRecord* r = serializer->CreateRecord("Texture");
        if (r) id = r->GetID();
        return r;
    });
    return stored && record->SetValue("LoadedTextures", ids);
}

WmlDeprecated::SerializerRecord* CTextureManager::StoreLegacy(WmlDeprecated::Serializer* serializer)
{
    if (!serializer) return nullptr;
    // The legacy manager record also lists the patches, which the newer format stores as scene
    // objects instead.
    WmlDeprecated::SerializerRecord* record = serializer->CreateRecord(unsigned(kTextureManagerLegacyRecordType));
    if (!record) return nullptr;
    std::vector<unsigned> textureIDs;
    const bool stored =
        StoreTextureRecords(textureIDs, [serializer](unsigned& id) -> Wml::SerializerValues* {
            WmlDeprecated::SerializerRecord* r = serializer->CreateRecord(unsigned(kTextureLegacyRecordType));
            if (r) id = r->GetID();
            return r;
        });
    if (!stored) return nullptr;
    std::vector<unsigned> patchIDs;
    for (SurfacePatchSceneObject* patch : m_patches)
        if (WmlDeprecated::SerializerRecord* r = patch->StoreLegacy(serializer)) patchIDs.push_back(r->GetID());
    // Each list is stored together with its size.
    record->SetValue("LoadedTextureSize", unsigned(textureIDs.size()));
    record->SetValue("LoadedTextures", textureIDs);
    record->SetValue("SurfacePatchesSize", unsigned(patchIDs.size()));
    record->SetValue("SurfacePatches", patchIDs);
    return record;
}

bool CTextureManager::RestoreTextureRecords(const std::vector<Wml::SerializerValues*>& records,
                                            std::map<int, GLTexture*>& mapped)
{
    // A list naming a record the file lacks fails before anything is loaded: a failed read
    // leaves the textures as they were.
    if (std::find(records.begin(), records.end(), nullptr) != records.end()) return false;
    // A file whose pixels equal those of a texture loaded before this read (a written copy of
    // the built-in checkerboard, or a scene opened into itself) is that texture again.
    std::vector<GLTexture*> loaded;
    // The snapshot is taken before the loop, so textures registered during this read are not
    // matched against one another; two identical files in one read both register.
    for (const auto& entry : m_textures) loaded.push_back(entry.second);
    const auto samePixels = [](const GLTexture& a, const GLTexture& b) {
        return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
               a.GetBytesPerTexel() == b.GetBytesPerTexel() && a.GetFormat() == b.GetFormat() &&
               a.Texels() == b.Texels();
    };
    for (Wml::SerializerValues* record : records) {
        unsigned savedID = 0;
        // A record without a TextureID maps under ID 0.
        record->GetValue("TextureID", savedID, 0u);
        std::string name;
        // A record without a file name is skipped. Its ID stays unmapped, so patches using it get
        // the first texture.
        if (!record->GetValue("Filename", name, std::string()) || name.empty()) continue;
        // A missing file is skipped: the scene still loads, its patches get the first texture.
        const std::string found = FindTextureFile(name);
        auto texture = std::make_unique<GLTexture>();
        if (found.empty() || !ReadTextureFile(found, *texture)) {
            DebugLog("Texture file %s not found\n", name.c_str());
            continue;
        }
        const auto same = std::find_if(loaded.begin(), loaded.end(),
                                       [&](const GLTexture* other) { return samePixels(*other, *texture); });
        // A file matching an earlier texture maps to that texture, and the fresh copy is dropped;
        // otherwise the fresh copy is registered.
        mapped[int(savedID)] = same != loaded.end() ? *same : RegisterTexture(std::move(texture), found);
    }
    return true;
}

void CTextureManager::AttachRestoredPatches(const std::map<int, GLTexture*>& mapped)
{
    // Fallback for patches whose stored texture ID was not mapped.
    GLTexture* first = m_textures.At(0);
    // The pending list is copied and cleared first, so each restored patch is attached once.
    const std::vector<SurfacePatchSceneObject*> restored = m_restored;
    m_restored.clear();
    for (SurfacePatchSceneObject* patch : restored) {
        const auto found = mapped.find(patch->GetStoredTextureID());
        patch->SetTexture(found != mapped.end() ? found->second : first);
        patch->SetController(this);
        if (std::find(m_patches.begin(), m_patches.end(), patch) == m_patches.end()) m_patches.push_back(patch);
    }
    RebuildToolbar();
    SendTexturesChanged();
}

bool CTextureManager::RestoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    std::vector<unsigned> ids;
    record->GetValue("LoadedTextures", ids);
    std::vector<Wml::SerializerValues*> records;
    // An ID missing from the file gives null, which RestoreTextureRecords rejects before loading
    // anything.
    for (unsigned id : ids) records.push_back(serializer->FindRecord(id));
    std::map<int, GLTexture*> mapped;
    if (!RestoreTextureRecords(records, mapped)) return false;
    AttachRestoredPatches(mapped);
    return true;
}

bool CTextureManager::RestoreOldTextures(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    std::vector<unsigned> textureIDs, patchIDs;
    record->GetValue("LoadedTextures", textureIDs);
    record->GetValue("SurfacePatches", patchIDs);
    std::vector<Wml::SerializerValues*> records;
    for (unsigned id : textureIDs) records.push_back(serializer->FindRecord(id));
    std::map<int, GLTexture*> mapped;
    if (!RestoreTextureRecords(records, mapped)) return false;
    std::vector<WmlDeprecated::SerializerRecord*> patchRecords;
    for (unsigned id : patchIDs) {
        WmlDeprecated::SerializerRecord* patchRecord = serializer->FindRecord(id);
        // Only records of the base patch type become patches.
        if (patchRecord && patchRecord->GetType() == SurfacePatchSceneObject::kLegacyRecordTypeBase)
            patchRecords.push_back(patchRecord);
    }
    std::printf("Restoring %d patches\n", int(patchRecords.size()));
    for (WmlDeprecated::SerializerRecord* patchRecord : patchRecords) {
        // Each patch waits in m_restored, and in the scene, until AttachRestoredPatches sets its
        // texture.
        auto* patch = new SurfacePatchSceneObject(new vrkimplicit::SurfacePatch(), this);
        patch->RestoreLegacy(patchRecord, serializer);
        m_restored.push_back(patch);
        if (m_scene) m_scene->AddAndSelect(patch);
    }
    AttachRestoredPatches(mapped);
    return true;
}

vrkui::SceneObject* CTextureManager::RestorePatch(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!record) return nullptr;
    SurfacePatchSceneObject* patch = nullptr;
    // Only these two type names are recognised; any other record restores nothing.
    if (record->GetTypeName() == "SurfaceVectorLine")
        patch = new SurfaceLineSceneObject(new vrkimplicit::SurfacePatch(), this);
    else if (record->GetTypeName() == "SurfaceDecal")
        patch = new SurfacePatchSceneObject(new vrkimplicit::SurfacePatch(), this);
    if (!patch) return nullptr;
    // A patch that fails to restore is deleted and never listed.
    if (!patch->Restore(serializer, record)) {
        delete patch;
        return nullptr;
    }
    // The patch waits in m_restored until RestoreTextures attaches it, which gives it its saved
    // texture and moves it into m_patches.
    m_restored.push_back(patch);
    return patch;
}

}  // namespace dravvel
