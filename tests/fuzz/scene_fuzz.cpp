// Scene files (built twice: ".xml", and ".ssn" with DRAVVEL_FUZZ_OLD_SCENE) read into a scene
// without a view: a refused file leaves the scene as it was (its save is byte for byte the same);
// a read one evaluates to values in [0, 1], and its save reads back into a fresh scene that saves
// the same records (all but the scene's own IDs and names).
#include <cmath>
#include <memory>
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

// The save without object IDs and names (lines dropped; the IDs in "Children" lists cut, their
// counts kept): a scene takes whichever IDs and names are free in the process when it is made.
std::string WithoutIdentity(std::string xml)
{
    // Names may hold line breaks: each is cut as a whole element.
    const std::string nameTag = "<String key=\"Name\"", closeTag = "</String>";
    for (std::size_t at = xml.find(nameTag); at != std::string::npos; at = xml.find(nameTag, at)) {
        const std::size_t end = xml.find(closeTag, at);
        xml.erase(at, end == std::string::npos ? std::string::npos : end + closeTag.size() - at);
    }
    std::string out;
    std::size_t from = 0;
    while (from < xml.size()) {
        std::size_t end = xml.find('\n', from);
        if (end == std::string::npos) end = xml.size();
        std::string line = xml.substr(from, end - from);
        from = end + 1;
        if (line.find("key=\"ObjectID\"") != std::string::npos) continue;
        if (line.find("key=\"Children\"") != std::string::npos) line = line.substr(0, line.find('>') + 1);
        out += line + '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto scene = std::make_unique<dravvel::HeadlessScene>();
    const std::string before = Save(*scene);
    dravvel::CSaveLoadManager files;
    files.SetScene(scene.get());
    if (!files.ReadFromMemory(std::string(reinterpret_cast<const char*>(data), size), kOld)) {
        FUZZ_CHECK(Save(*scene) == before);
        return 0;
    }
    vrkbt::RootNode* root = scene->GetRootNode();
    for (int k = 0; k < 27; ++k) {
        const float x = float(k % 3) - 1.0f, y = float(k / 3 % 3) - 1.0f, z = float(k / 9) - 1.0f;
        const float v = root->Value(0.7f * x, 0.7f * y, 0.7f * z);
        FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
    }
    const std::string saved = Save(*scene);
    files.SetScene(nullptr);
    scene.reset();
    dravvel::HeadlessScene fresh;
    dravvel::CSaveLoadManager again;
    again.SetScene(&fresh);
    FUZZ_CHECK(again.ReadFromMemory(saved, false));
    FUZZ_CHECK(WithoutIdentity(Save(fresh)) == WithoutIdentity(saved));
    return 0;
}
