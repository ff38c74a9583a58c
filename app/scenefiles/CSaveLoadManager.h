// Scene files: writes the scene as a ".xml" document and reads ".xml" documents and older
// ".ssn" files into the current scene (opening adds to what is there), and writes the selected
// shapes as a ".ssn" file.
//
// ".xml" records, in order: one per registered scene object (object-list order, then any tree
// node that is not registered), each 2D template after the shape that uses it, "ViewController",
// "TextureManager". Reading runs five passes over every record in file order: 0 templates,
// 1 shapes (each created under the root), 3 "Children" links, 2 surface patches, 4 camera and
// textures.
//
// Reading is all or nothing: a file that does not parse, a shape that does not restore, a
// "Children" list that would put a node below itself, a tree deeper than 1,000 levels, a
// position beyond +-100,000, an old file's list naming a record it lacks, a second "TextureManager"
// record, or a camera or texture record that does not restore fails the
// read, and everything the read made is taken out again (scene, camera and textures are as
// before). Writing is atomic: a failed write leaves the previous file as it was.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scenefiles/SceneFileInterfaces.h"
#include "wml/Serializer.h"

namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated
namespace vrkbt {
class RootNode;
}
namespace vrkui_bt {
class TemplateRecordRestorer;
}

namespace dravvel {

class CSaveLoadManager : public Wml::SerializerRecordReader {
public:
    // How the last read ended.
    enum class ReadResult {
        Done,
        Unreadable,  // missing, unreadable, too large, or not a scene file of its kind
        Rejected,    // parsed, but its content cannot be restored; nothing was added
    };

    // Limits that a read enforces: levels of a tree, root and leaf included.
    static constexpr int kMaxTreeDepth = 1000;
    static constexpr float kMaxCoordinate = 100000.0f;

    CSaveLoadManager();
    ~CSaveLoadManager() override;
    CSaveLoadManager(const CSaveLoadManager&) = delete;
    CSaveLoadManager& operator=(const CSaveLoadManager&) = delete;

    // The program's one instance.
    static CSaveLoadManager& Get();

    // Set before every save and load; camera and textures may be null (their records are then
    // written empty and ignored when read).
    void SetScene(ISceneFileScene* scene) { m_scene = scene; }
    void SetCamera(ISceneFileCamera* camera) { m_camera = camera; }
    void SetTextures(ISceneFileTextures* textures) { m_textures = textures; }

    bool Write(const std::string& path);
    bool WriteToMemory(std::string& bytes);
    // The objects a save writes, in its order: every listed object, then any tree node that is
    // not listed (a file never names a child it lacks). Call under the tree's lock.
    static std::vector<vrkui::SceneObject*> ObjectsInSaveOrder(vrkui_bt::BlobTreeSceneObject& tree,
                                                               vrkui::SceneObjectManager& objects);
    // One object's records as a save writes them: its own record, then its templates.
    static bool StoreObject(vrkui::SceneObject* object, Wml::Serializer& serializer);
    // ".ssn" by the path's extension (any case); ".xml" otherwise.
    bool Read(const std::string& path);
    bool ReadFromMemory(const std::string& bytes, bool oldFormat);
    ReadResult GetLastReadResult() const { return m_lastResult; }
    static bool IsOldFormatPath(const std::string& path);

    // The selected shapes (a selected root stands for its children; shapes below another
    // selected shape go with it) as an old-format file: record 1 lists the root record of a
    // tree holding them. The shapes go back to their places before this returns, whatever
    // happened.
    bool BuildSelectionExport(const std::vector<vrkui::SceneObject*>& selection, WmlDeprecated::Serializer& out);
    bool ExportSelection(const std::vector<vrkui::SceneObject*>& selection, const std::string& path);

    // One pass's work on one record; always true (a failure is kept for the read's result).
    bool ReadRecord(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;

private:
    bool StoreScene(Wml::Serializer& serializer);
    bool ReadXml(Wml::Serializer& serializer);
    bool ReadOld(WmlDeprecated::Serializer& serializer);
    void RunPass(Wml::Serializer& serializer, int pass);
    void ReadTemplate(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    void ReadShape(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    void ReadChildren(Wml::SerializerRecord* record);
    bool AlreadyInOrder(vrkui_bt::BlobTreeNodeSceneObject* parent, const std::vector<unsigned int>& children) const;
    void ReadPatch(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    void ReadCameraAndTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    bool RestoreOldNode(WmlDeprecated::Serializer& serializer, WmlDeprecated::SerializerRecord* record,
                        vrkui_bt::BlobTreeNodeSceneObject* parent, int depth, std::vector<unsigned int>& seen);
    // The made nodes are within the depth and coordinate limits.
    bool CheckMadeNodes() const;
    // Remembers the camera so that a later failure can put it back.
    void SnapshotCamera();
    // Undoes everything this read made.
    void RollBack();
    void BeginRead();
    bool EndRead(bool ok);
    // The root of the scene being read into, or null.
    vrkbt::RootNode* ReadRoot() const;

    ISceneFileScene* m_scene = nullptr;
    ISceneFileCamera* m_camera = nullptr;
    ISceneFileTextures* m_textures = nullptr;

    // State of one read.
    int m_pass = 0;
    bool m_failed = false;
    bool m_savedTidy = true;
    std::map<unsigned int, vrkui::SceneObject*> m_objectMap;  // file "ObjectID" -> object
    std::vector<vrkui::SceneObject*> m_made;                  // nodes and patches this read added
    std::unique_ptr<vrkui_bt::TemplateRecordRestorer> m_templates;
    std::unique_ptr<Wml::Serializer> m_cameraSnapshot;
    bool m_cameraChanged = false;
    bool m_texturesRestored = false;  // a "TextureManager" record was read
    ReadResult m_lastResult = ReadResult::Done;
};

}  // namespace dravvel
