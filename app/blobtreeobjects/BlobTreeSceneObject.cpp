/*
 * Manages the factory that the scene's BlobTree object owns. The factory is deleted under the
 * object's lock, and a new factory's root scene object becomes the object's only child.
 */
#include "blobtreeobjects/BlobTreeSceneObject.h"

#include "blobtreeobjects/BlobTreeFactory.h"

namespace vrkui_bt {

BlobTreeSceneObject::BlobTreeSceneObject() { SetName(UniqueName(GetTypeName())); }

BlobTreeSceneObject::~BlobTreeSceneObject() { DeleteTree(); }

void BlobTreeSceneObject::DeleteTree()
{
    std::lock_guard<boost::recursive_mutex> guard(GetLock());
    delete m_factory;
    m_factory = nullptr;
}

void BlobTreeSceneObject::SetFactory(BlobTreeFactory* factory)
{
    // Installing the current factory again returns at once, so it is not deleted while being kept.
    if (factory == m_factory) return;
    DeleteTree();
    m_factory = factory;
    ClearChildren();
    if (m_factory) AddChild(m_factory->GetRootSceneObject(), -1);
}

}  // namespace vrkui_bt
