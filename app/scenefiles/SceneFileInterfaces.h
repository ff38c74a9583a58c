// What reading and writing scene files needs from the rest of the program, kept small and free
// of widgets so that a reader without a window can serve them too: the scene (tree, object
// list, moves, notifications), the camera record and the texture records.
#pragma once
#include <string>
#include <vector>

namespace Wml {
class Serializer;
class SerializerRecord;
}  // namespace Wml
namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated
namespace vrkui {
class SceneObject;
class SceneObjectManager;
}  // namespace vrkui
namespace vrkui_bt {
class BlobTreeNodeSceneObject;
class BlobTreeSceneObject;
}  // namespace vrkui_bt

namespace dravvel {

// The scene a file is read into or written from.
class ISceneFileScene {
public:
    virtual ~ISceneFileScene() = default;
    virtual vrkui_bt::BlobTreeSceneObject* GetBlobTree() = 0;
    virtual vrkui::SceneObjectManager& GetSceneObjectManager() = 0;
    // A node the reader made (already in the tree): registered unselected.
    virtual void AdoptNode(vrkui_bt::BlobTreeNodeSceneObject* object) = 0;
    // Moves child to the end of parent's children. False, with nothing changed, when parent is
    // no composition, is the child, or lies inside the child's subtree. `notify` false: the
    // change notifications are left to the caller.
    virtual bool MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child, vrkui_bt::BlobTreeNodeSceneObject* parent,
                          bool notify) = 0;
    virtual bool GetTidyAfterRemoval() const = 0;
    virtual void SetTidyAfterRemoval(bool tidy) = 0;
    // A surface patch read from a file joins the scene selected.
    virtual void AddAndSelect(vrkui::SceneObject* object) = 0;
    // Takes an object (and its subtree) out of the scene, the tree and the object list, and
    // deletes it; used to undo a read that failed.
    virtual void DiscardObject(vrkui::SceneObject* object) = 0;
    // A read added these objects: the scene listens to its new nodes from now on (not while
    // they restored themselves), and sends one round of notifications.
    virtual void SceneLoaded(const std::vector<vrkui::SceneObject*>& added) = 0;
};

// The camera's record ("ViewController"; old files: the record that record 3 names).
class ISceneFileCamera {
public:
    virtual ~ISceneFileCamera() = default;
    virtual bool WriteCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record) = 0;
    // False leaves the camera as it was.
    virtual bool RestoreCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record) = 0;
    virtual bool RestoreOldCamera(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record) = 0;
};

// The texture manager's records.
class ISceneFileTextures {
public:
    virtual ~ISceneFileTextures() = default;
    // Relative texture paths resolve against this file's folder.
    virtual void SetSceneFilePath(const std::string& path) = 0;
    virtual bool StoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record) = 0;
    // False leaves the textures as they were.
    virtual bool RestoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record) = 0;
    virtual bool RestoreOldTextures(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record) = 0;
    // A surface patch ("SurfaceDecal", "SurfaceVectorLine") restored from its record, not yet in
    // the scene; null when the record does not restore.
    virtual vrkui::SceneObject* RestorePatch(Wml::Serializer* serializer, Wml::SerializerRecord* record) = 0;
};

}  // namespace dravvel
