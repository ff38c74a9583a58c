// The application object: start-up (main frame, first document), the documents and their
// frames, the about box, print set-up and the recent-file list.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CommandTarget.h"

class CChildFrame;
class CDravvelDoc;
class CMainFrame;
class CStandard3DView;
class QMdiSubWindow;

namespace dravvel {
class ViewAssembly;
}

class CDravvelApp : public QObject, public dravvel::CommandTarget {
    Q_OBJECT
public:
    CDravvelApp();
    ~CDravvelApp() override;

    // The one application object of the process (null before construction).
    static CDravvelApp* GetApp();

    // Builds the main frame, opens one empty document (or the scene named on the command
    // line) and shows the main window. False when the main frame cannot be created.
    bool InitInstance(const QStringList& arguments = QStringList());
    // Closes the documents and the main frame.
    int ExitInstance();

    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    const std::vector<CDravvelDoc*>& GetDocuments() const { return m_documents; }

    // A new document with its first child frame and view.
    CDravvelDoc* OpenNewDocument();
    // A further frame and view on the document ("New Window"): the view has its own
    // managers and so its own, empty scene.
    CChildFrame* CreateViewFrame(CDravvelDoc* document);

    // Recent files (four, newest first), kept in the user's settings.
    void AddToRecentFileList(const QString& path);
    QStringList GetRecentFiles() const { return m_recentFiles; }
    // Reads a scene file into a view; installed by the scene-file code. Without it recent
    // files cannot be opened and their entries stay disabled.
    using SceneFileOpener = std::function<bool(CStandard3DView* view, const QString& path)>;
    void SetSceneFileOpener(SceneFileOpener opener) { m_sceneFileOpener = std::move(opener); }

    // The auxiliary MDI child windows a view asks for: kind 0 the field-image window, kind 2
    // the ray-traced window. The maker (installed by the code that has those windows) builds
    // the window of a kind, or null for any other; it is made hidden, and joins the main
    // frame's MDI area when first shown. Null without a main frame or a maker.
    using AuxiliaryWindowMaker = std::function<QMdiSubWindow*(int kind)>;
    void SetAuxiliaryWindowMaker(AuxiliaryWindowMaker maker) { m_auxiliaryWindowMaker = std::move(maker); }
    QMdiSubWindow* CreateAuxiliaryWindow(int kind);

    // The assembly every view made from now on is built with (shell/ViewAssembly.h); the
    // program installs its full one before InitInstance. Null returns to the shell's own,
    // which gives views without managers.
    void SetViewAssembly(std::shared_ptr<dravvel::ViewAssembly> assembly) { m_viewAssembly = std::move(assembly); }

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state) override;

private:
    void LoadRecentFiles();
    void SaveRecentFiles() const;
    void OnDocumentFinished(CDravvelDoc* document);
    bool OpenRecentFile(unsigned index);

    CMainFrame* m_mainFrame = nullptr;
    std::vector<CDravvelDoc*> m_documents;
    QStringList m_recentFiles;
    SceneFileOpener m_sceneFileOpener;
    AuxiliaryWindowMaker m_auxiliaryWindowMaker;
    std::shared_ptr<dravvel::ViewAssembly> m_viewAssembly;
};
