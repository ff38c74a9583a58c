// Scene files (built twice: ".xml", and ".ssn" with DRAVVEL_FUZZ_OLD_SCENE) read into a scene
// without a view: a refused file leaves the scene as it was (its save is byte for byte the same);
// a read one evaluates to values in [0, 1], and its save reads back into a fresh scene that saves
// the same bytes.
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "batch/HeadlessScene.h"
#include "scenefiles/CSaveLoadManager.h"
#include "vrkblobtree/RootNode.h"

namespace {

#ifdef DRAVVEL_FUZZ_OLD_SCENE
constexpr bool kOld = true;
#else
constexpr bool kOld = false;
#endif

std::string Save(dravvel::HeadlessScene& scene)
{
    dravvel::CSaveLoadManager files;
    files.SetScene(&scene);
    std::string bytes;
    FUZZ_CHECK(files.WriteToMemory(bytes));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    dravvel::HeadlessScene scene;
    const std::string before = Save(scene);
    dravvel::CSaveLoadManager files;
    files.SetScene(&scene);
    if (!files.ReadFromMemory(std::string(reinterpret_cast<const char*>(data), size), kOld)) {
        FUZZ_CHECK(Save(scene) == before);
        return 0;
    }
    vrkbt::RootNode* root = scene.GetRootNode();
    for (int k = 0; k < 27; ++k) {
        const float x = float(k % 3) - 1.0f, y = float(k / 3 % 3) - 1.0f, z = float(k / 9) - 1.0f;
        const float v = root->Value(0.7f * x, 0.7f * y, 0.7f * z);
        FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
    }
    const std::string saved = Save(scene);
    dravvel::HeadlessScene fresh;
    dravvel::CSaveLoadManager again;
    again.SetScene(&fresh);
    FUZZ_CHECK(again.ReadFromMemory(saved, false));
    FUZZ_CHECK(Save(fresh) == saved);
    return 0;
}
