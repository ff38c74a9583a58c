// Shared by the auxiliary-view tests: a pool of several threads for a test's length, and a small
// scene held as the program holds one (a factory's tree, three points under a sum blend).
#pragma once
#include <algorithm>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "wml/Vector3.h"

namespace aux_test {

// Whole thread pool of at least four threads for the test's length.
class ManyThreads {
public:
    ManyThreads() { vrkimplicit::SetThreadCount(std::max(4, vrkimplicit::ThreadCount())); }
    ~ManyThreads() { vrkimplicit::SetThreadCount(0); }
};

struct ThreePointScene {
    ThreePointScene()
    {
        using namespace vrkui_bt;
        factory = new BlobTreeFactory(&tree);
        tree.SetFactory(factory);
        BlobTreeNodeSceneObject* blend = factory->CreateNode(nullptr, SO_SumBlend, -1);
        const Wml::Vector3f centres[3] = {{-0.5f, 0.0f, 0.0f}, {0.4f, 0.3f, -0.2f}, {0.1f, -0.5f, 0.3f}};
        for (const Wml::Vector3f& c : centres) factory->CreateNode(blend, SO_Point, -1)->SetNodeFrame(Wml::Frame3f(c));
        root = factory->GetRootSceneObject()->GetRootNode();
    }
    vrkui_bt::BlobTreeSceneObject tree;
    vrkui_bt::BlobTreeFactory* factory = nullptr;  // owned by the tree
    vrkbt::RootNode* root = nullptr;
};

}  // namespace aux_test
