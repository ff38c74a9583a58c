// Drawing a HUD toolbar of ten icon buttons into an off-screen framebuffer: icons whose GL
// textures stay uploaded (what the HUD does) against uploading every icon again each frame.
// Needs a display (run under Xvfb); prints the ratio of the two at the end.
#include "hud/HUDIconDirectory.h"
#include "hud/HUDToolbar.h"
#include "texturing/OffscreenGLContext.h"

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each name gives one button, in this order, and the file is looked up through HUDIconPath under
// the directory that Scene sets before it builds the buttons.
const char* const kIcons[] = {"zoom.png", "pan.png", "orbit.png", "cancel.png", "blobbySweep.png",
                              "linearSweep.png", "revolution.png", "joinBlend.png", "open.png", "cutTexture.png"};

// Members are destroyed in reverse order, so buttons and toolbar go before the GL context that
// their textures were made in. The buttons vector owns every button; the toolbar is given only raw
// pointers.
struct Scene {
    OffscreenGLContext context;
    std::unique_ptr<vrkui::HUDToolbar> toolbar;
    std::vector<std::unique_ptr<vrkui::HUDButton>> buttons;

    Scene()
    {
        // This must come before the loop, whose HUDIconPath calls build each icon's path from this
        // directory.
        vrkui::SetHUDIconDirectory(std::string(DRAVVEL_SOURCE_DIR) + "/icons");
        // 512 x 384 is 4:3, the same aspect as the glOrtho view in Frame (-4/3..4/3 by -1..1), so
        // icons are not stretched.
        context.Create(512, 384);
        // Made current before any GL object is created, since the toolbar and icons below may
        // touch GL state.
        context.MakeCurrent(false);
        toolbar = std::make_unique<vrkui::HUDToolbar>("Bench", true, vrkui::HUDToolbar::HORIZONTAL);
        for (const char* icon : kIcons) {
            auto button = std::make_unique<vrkui::HUDButton>(
                icon, new vrkui::HUDFileIcon(vrkui::HUDIconPath(icon)), false, true);
            // Boxes are in the ortho units of Frame, which span 2 units of height over 384 pixels,
            // so 0.125 gives about 24 pixels per icon side (0.125 / 2 * 384).
            button->SetBox(Wml::AxisAlignedBox2f(0, 0.125f, 0, 0.125f));
            toolbar->AddItem(button.get());
            buttons.push_back(std::move(button));
        }
        // Near the top-left corner of the view, whose x range is about -1.33..1.33 and y range is
        // -1..1.
        toolbar->SetPosition(-1.2f, 0.7f, false);
    }

    void Frame()
    {
        // The whole fixed-function state is set again every frame, so a frame does not depend on
        // what Render left behind.
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-4.0 / 3.0, 4.0 / 3.0, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        toolbar->Render();
        // GL calls return before the GPU has run them; glFinish makes the timed frame include the
        // drawing itself.
        glFinish();
    }

    void DropTextures()
    {
        // The static_cast holds because the constructor gives every button a HUDFileIcon.
        // Releasing each texture makes the next Frame upload all ten icons again.
        for (auto& button : buttons) static_cast<vrkui::HUDFileIcon*>(button->GetIcon())->GetTexture().Release();
    }
};

// Made on first use, destroyed in main while the application (and GL) still exist.
std::unique_ptr<Scene> g_scene;

Scene& TheScene()
{
    // Built lazily so it comes after the surface format and QGuiApplication in main; main calls
    // this first to check the context before any benchmark runs.
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_ToolbarCachedTextures(benchmark::State& state)
{
    Scene& scene = TheScene();
    // One untimed frame uploads the textures, so the loop measures only drawing with cached icons.
    scene.Frame();
    for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_ToolbarCachedTextures)->Unit(benchmark::kMicrosecond);

void BM_ToolbarUploadEachFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        // The release is inside the timed loop, so each measured frame pays for ten uploads.
        scene.DropTextures();
        scene.Frame();
    }
}
BENCHMARK(BM_ToolbarUploadEachFrame)->Unit(benchmark::kMicrosecond);

// Keeps the per-iteration times so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat format;
    // The fixed-function calls in Frame (glMatrixMode, glOrtho) need a 2.1 compatibility context,
    // and the default format is set before the application is made.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // This builds the scene, so a missing display is reported before any timing starts.
    if (!TheScene().context.IsCreated()) {
        std::fprintf(stderr, "no off-screen GL context (is a display available?)\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Without repetitions or arguments, the run name equals the function name. A benchmark that
    // was filtered out leaves no entry, and the ratio line is then skipped.
    const auto cached = reporter.times.find("BM_ToolbarCachedTextures");
    const auto upload = reporter.times.find("BM_ToolbarUploadEachFrame");
    if (cached != reporter.times.end() && upload != reporter.times.end() && cached->second > 0)
        std::printf("upload each frame / cached textures: %.2fx\n", upload->second / cached->second);
    // Textures are released and the scene is destroyed while the application and its GL context
    // still exist.
    TheScene().DropTextures();
    g_scene.reset();
    benchmark::Shutdown();
    return 0;
}
