// Shared by the surface tests: a scene root with blobs, a listener that counts, and the first
// surface brought up to date.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "surface/CBackgroundProcessManager.h"

#include "surface/CSurfaceManager.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"

namespace surfacetest {

// A scene root with blobs; the nodes and fields live as long as the scene.
struct Scene {
    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root{&unionOp};
    std::vector<std::unique_ptr<vrkimplicit::Point>> points;
    std::vector<std::unique_ptr<vrkbt::PointNode>> nodes;

    vrkbt::PointNode* AddBlob(const Wml::Vector3f& center, float size)
    {
        points.push_back(std::make_unique<vrkimplicit::Point>(center, size));
        nodes.push_back(std::make_unique<vrkbt::PointNode>(points.back().get()));
        root.AddChild(nodes.back().get());
        return nodes.back().get();
    }
    void Remove(vrkbt::PointNode* node) { root.RemoveChild(node); }
};

inline void Move(vrkbt::BlobTreeNode* node, const Wml::Vector3f& d) { node->Translate(d, true); }

struct CountingListener : ISurfaceManagerListener {
    int changed = 0, colours = 0;
    void OnSurfaceChanged() override { ++changed; }
    void OnSurfaceColorsChanged() override { ++colours; }
};

inline dravvel::TreeSurface* Surface(dravvel::CSurfaceManager& manager)
{
    std::vector<dravvel::TreeSurface*> surfaces;
    manager.GetSurfaces(surfaces);
    return surfaces.empty() ? nullptr : surfaces.front();
}

// The box around the mesh's vertices; an empty mesh leaves min above max.
inline void MeshBounds(const vrkimplicit::IMesh& mesh, Wml::Vector3f& min, Wml::Vector3f& max)
{
    min = Wml::Vector3f(1e30f, 1e30f, 1e30f);
    max = Wml::Vector3f(-1e30f, -1e30f, -1e30f);
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Wml::Vector3f p;
        mesh.GetVertex(i, p);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], p[k]);
            max[k] = std::max(max[k], p[k]);
        }
    }
}

// Threads of this process that are views' workers (by name, so threads the GL driver or Qt
// start meanwhile do not count).
inline int WorkerThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            n += name == dravvel::CBackgroundProcessManager::kThreadName;
        }
        closedir(dir);
    }
    return n;
}

}  // namespace surfacetest
