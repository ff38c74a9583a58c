// Frame time of a smooth, lit mesh at 800 x 600 with glFinish: the rendering manager's buffer
// objects against immediate mode (glBegin/glEnd per triangle) for 10k, 100k and 1M triangles,
// with the ratio per size; then the counts of an unchanged frame of the rendering manager with
// needles, silhouettes and suggestive contours on (bytes uploaded, field evaluations: both
// should be 0), and the contours of a new mesh with and without suggestive contours. Needs a
// display (run under Xvfb); without one it says so and exits cleanly.
#include <GL/gl.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rendering/CRenderingManager.h"
#include "rendering/MeshBuffers.h"
#include "surface/CSurfaceManager.h"
#include "texturing/OffscreenGLContext.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/BruteForceSilhouetteFinder.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/ExtendedWmlCamera.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A unit sphere of about `triangles` triangles (latitude-longitude grid), with vertex normals.
std::unique_ptr<vrkimplicit::TriangleMesh> Sphere(int triangles)
{
    const int rings = std::max(4, int(std::sqrt(triangles / 4.0)));
    const int segments = std::max(8, triangles / (2 * rings));
    auto mesh = std::make_unique<vrkimplicit::TriangleMesh>();
    mesh->Resize(unsigned((rings + 1) * (segments + 1)), unsigned(2 * rings * segments));
    unsigned v = 0;
    for (int i = 0; i <= rings; ++i) {
        const float theta = float(M_PI) * float(i) / float(rings);
        for (int j = 0; j <= segments; ++j, ++v) {
            const float phi = 2.0f * float(M_PI) * float(j) / float(segments);
            const Wml::Vector3f n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            mesh->SetVertex(v, n * 0.8f);
            mesh->SetNormal(v, n);
        }
    }
    unsigned t = 0;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const unsigned a = unsigned(i * (segments + 1) + j), b = a + 1, c = a + unsigned(segments + 1), d = c + 1;
            mesh->SetTriangle(t++, a, c, b);
            mesh->SetTriangle(t++, b, c, d);
        }
    return mesh;
}

struct Scene {
    OffscreenGLContext context;
    Wml::ExtendedWmlCamera camera{kWidth, kHeight};
    std::map<int, std::unique_ptr<vrkimplicit::TriangleMesh>> meshes;
    std::map<int, std::unique_ptr<dravvel::MeshBuffers>> buffers;

    Scene()
    {
        context.Create(kWidth, kHeight);
        context.MakeCurrent(false);
    }
    vrkimplicit::TriangleMesh& Mesh(int triangles)
    {
        auto& mesh = meshes[triangles];
        if (!mesh) mesh = Sphere(triangles);
        return *mesh;
    }
    dravvel::MeshBuffers& Buffers(int triangles)
    {
        auto& b = buffers[triangles];
        if (!b) {
            b = std::make_unique<dravvel::MeshBuffers>();
            b->Refresh(Mesh(triangles), dravvel::MeshBuffers::Needs{});
        }
        return *b;
    }
    // Clear, camera and the default lighting (diffuse, two lights), smooth shading.
    void Begin()
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        camera.Update();
        const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1}, grey6[4] = {0.6f, 0.6f, 0.6f, 1}, grey5[4] = {0.5f, 0.5f, 0.5f, 1};
        const GLfloat p0[4] = {-10, 5, 5, 1}, p1[4] = {10, 5, 5, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_POSITION, p0);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, grey6);
        glLightfv(GL_LIGHT1, GL_POSITION, p1);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, grey5);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        glEnable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        glShadeModel(GL_SMOOTH);
        glColor3f(0.5f, 1.0f, 0.5f);
    }
    void FrameBuffers(int triangles)
    {
        Begin();
        Buffers(triangles).Draw(true, false, false, false);
        glFinish();
    }
    void FrameImmediate(int triangles)
    {
        Begin();
        const vrkimplicit::TriangleMesh& mesh = Mesh(triangles);
        const float* p = mesh.GetVertexPointer();
        const float* n = mesh.GetNormalPointer();
        const std::uint32_t* index = mesh.GetIndexPointer();
        const unsigned count = mesh.GetNumTriangles() * 3;
        glBegin(GL_TRIANGLES);
        for (unsigned i = 0; i < count; ++i) {
            glNormal3fv(n + 3 * index[i]);
            glVertex3fv(p + 3 * index[i]);
        }
        glEnd();
        glFinish();
    }
};

std::unique_ptr<Scene> g_scene;

// The last run's medians per triangle count (Google Benchmark runs a case more than once).
struct Summary {
    double buffers, immediate;
};
std::map<int, Summary> g_summary;

Scene& TheScene()
{
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

double Milliseconds(const std::function<void()>& frame)
{
    const auto start = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Buffer frames and immediate frames alternate, so both see the same machine load; the
// table's time is the buffer frame's, the counters give both medians and their ratio.
void BM_Frame(benchmark::State& state)
{
    Scene& scene = TheScene();
    const int triangles = int(state.range(0));
    scene.FrameBuffers(triangles);
    scene.FrameImmediate(triangles);
    std::vector<double> buffers, immediate;
    bool buffersFirst = true;
    for (auto _ : state) {
        double b = 0, i = 0;
        if (buffersFirst) {
            b = Milliseconds([&] { scene.FrameBuffers(triangles); });
            i = Milliseconds([&] { scene.FrameImmediate(triangles); });
        } else {
            i = Milliseconds([&] { scene.FrameImmediate(triangles); });
            b = Milliseconds([&] { scene.FrameBuffers(triangles); });
        }
        buffersFirst = !buffersFirst;
        buffers.push_back(b);
        immediate.push_back(i);
        state.SetIterationTime(b / 1000.0);
    }
    const double mb = Median(buffers), mi = Median(immediate);
    state.counters["triangles"] = double(scene.Mesh(triangles).GetNumTriangles());
    state.counters["buffers_ms"] = mb;
    state.counters["immediate_ms"] = mi;
    state.counters["buffers_fps"] = mb > 0 ? 1000.0 / mb : 0.0;
    state.counters["immediate/buffers"] = mb > 0 ? mi / mb : 0.0;
    g_summary[triangles] = Summary{mb, mi};
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Contours of a new mesh (a blob at cell 0.05, as after an edit): silhouettes alone against
// silhouettes and suggestive contours, whose field derivatives are taken once per mesh.
void Contours(benchmark::State& state, bool suggestive)
{
    vrkimplicit::Point blob(Wml::Vector3f(0, 0, 0), 1.0f);
    vrkimplicit::TriangleMesh mesh;
    vrkimplicit::GG4CSGPolygonizer3D polygonizer;
    Wml::AxisAlignedBox3f box;
    blob.FieldBounds(box);
    polygonizer.SetScalarField(&blob);
    polygonizer.SetOutputMesh(&mesh);
    polygonizer.SetIsoValue(0.5f);
    polygonizer.SetCellSize(box, 0.05f);
    polygonizer.Polygonize(true);
    Wml::ExtendedWmlCamera camera(kWidth, kHeight);
    vrkimplicit::BruteForceSilhouetteFinder finder;
    finder.SetCurrentCamera(&camera);
    finder.SetCurrentScalarField(&blob);
    for (auto _ : state) {
        finder.NotifyMeshChanged();
        finder.SetCurrentMesh(&mesh);
        finder.ComputeLines(true, suggestive);
        benchmark::DoNotOptimize(finder.GetLines().data());
    }
    state.counters["vertices"] = double(mesh.GetNumVertices());
}
void BM_NewMeshSilhouettes(benchmark::State& state) { Contours(state, false); }
void BM_NewMeshSuggestiveContours(benchmark::State& state) { Contours(state, true); }
BENCHMARK(BM_NewMeshSilhouettes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewMeshSuggestiveContours)->Unit(benchmark::kMillisecond);

// The scene's root field, counted: what the rendering manager evaluates for needles and contours.
class CountingField : public vrkimplicit::ScalarField {
public:
    explicit CountingField(vrkimplicit::ScalarField& field) : m_field(field) {}
    float Value(float x, float y, float z) override
    {
        ++evaluations;
        return m_field.Value(x, y, z);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { m_field.FieldBounds(box); }
    std::size_t evaluations = 0;

private:
    vrkimplicit::ScalarField& m_field;
};

// Frames of the rendering manager over a blob with nothing changed between them.
void BM_UnchangedFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root(&unionOp);
    vrkimplicit::Point point(Wml::Vector3f(0, 0, 0), 1.0f);
    vrkbt::PointNode node(&point);
    root.AddChild(&node);
    CountingField field(root);
    {
        dravvel::CSurfaceManager surface;
        surface.AddBlobTree(&root);
        dravvel::CRenderingManager rendering(&surface);
        surface.AddSurfaceListener(&rendering);
        rendering.SetCamera(&scene.camera);
        rendering.SetScalarField(&field);
        dravvel::DisplayState& s = rendering.GetDisplayState();
        s.showGradients = s.showSilhouette = s.suggestiveContours = true;
        rendering.Render();  // the first frame uploads and evaluates
        glFinish();
        const std::size_t bytes = rendering.GetUploadedBytes(), evaluations = field.evaluations;
        for (auto _ : state) {
            rendering.Render();
            glFinish();
        }
        const double frames = double(state.iterations());
        state.counters["bytes_per_frame"] = double(rendering.GetUploadedBytes() - bytes) / frames;
        state.counters["evaluations_per_frame"] = double(field.evaluations - evaluations) / frames;
        std::printf("unchanged frame: %.0f bytes uploaded, %.0f field evaluations (target 0 and 0)\n",
                    double(rendering.GetUploadedBytes() - bytes) / frames, double(field.evaluations - evaluations) / frames);
        rendering.ReleaseGL();
        surface.RemoveBlobTree(&root);
    }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("skipped: no display (run under Xvfb, e.g. xvfb-run -a)\n");
        return 0;
    }
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    if (!TheScene().context.IsCreated()) {
        std::printf("skipped: no off-screen GL context\n");
        g_scene.reset();
        return 0;
    }
    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [triangles, s] : g_summary)
        std::printf("%d triangles: buffers %.2f ms (%.1f fps), immediate %.2f ms; immediate / buffers %.2fx\n", triangles,
                    s.buffers, s.buffers > 0 ? 1000.0 / s.buffers : 0.0, s.immediate,
                    s.buffers > 0 ? s.immediate / s.buffers : 0.0);
    g_scene.reset();
    benchmark::Shutdown();
    return 0;
}
