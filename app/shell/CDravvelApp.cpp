/*
 * Runs the application's lifetime. InitInstance reads the recent-file list, creates the main
 * frame, opens one empty document with a view and hands the first non-option argument to the scene
 * file opener. ExitInstance closes every view without asking, then deletes the frame and the
 * documents. Each document stays in m_documents until its last view closes, when it is unlisted
 * and deleted later. The recent-file list runs most recent first, is capped at ID_FILE_MRU_COUNT
 * and is written back to settings on every change.
 */
#include "shell/CDravvelApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <algorithm>
#include <memory>

#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "shell/CAboutDlg.h"
#include "shell/CChildFrame.h"
#include "shell/CDravvelDoc.h"
#include "shell/CMainFrame.h"
#include "shell/CStandard3DView.h"
#include "shell/ResourceRoot.h"
#include "shell/ViewAssembly.h"

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so GetApp returns the most recently constructed app.
CDravvelApp* g_app = nullptr;
const char* const kSettingsOrganisation = "Local AppWizard-Generated Applications";
const char* const kSettingsApplication = "Dravvel";

// One printer serves every page setup dialog, so the choices made there last for the whole
// process.
QPrinter& SharedPrinter()
{
    static QPrinter printer;
    return printer;
}

}  // namespace

CDravvelApp::CDravvelApp() { g_app = this; }

CDravvelApp::~CDravvelApp()
{
    ExitInstance();
    if (g_app == this) g_app = nullptr;
}

CDravvelApp* CDravvelApp::GetApp() { return g_app; }

bool CDravvelApp::InitInstance(const QStringList& arguments)
{
    // 1.-2. Settings: the four recent files.
    LoadRecentFiles();
    // 3. The document template is fixed: CDravvelDoc, CChildFrame, CStandard3DView.
    // 4. The field-image window's menu and accelerators (132) are created with that window.
    // 5. Main frame.
    CChildFrame::SetClosingWithoutQuestion(false);
    m_mainFrame = new CMainFrame(this);
    // Lets the main frame add a view to an existing document through the same CreateViewFrame path
    // that new documents use.
    m_mainFrame->SetNewWindowOpener([this](CDravvelDoc* document) { return CreateViewFrame(document) != nullptr; });
    // On failure the frame is deleted and nulled, so OpenNewDocument and the command handlers see
    // no main frame.
    if (!m_mainFrame->Create()) {
        delete m_mainFrame;
        m_mainFrame = nullptr;
        return false;
    }
    m_mainFrame->SetRecentFiles(m_recentFiles);
    // 6. Command line: one new, empty document; a scene path given is read into its view.
    CDravvelDoc* document = OpenNewDocument();
    if (!document) return false;
    for (const QString& argument : arguments) {
        // Options are skipped. Only the first other argument is tried, and the loop ends after it
        // whether or not reading succeeded.
        if (argument.startsWith('-')) continue;
        CStandard3DView* view = m_mainFrame->GetActiveView();
        if (m_sceneFileOpener && view && m_sceneFileOpener(view, argument)) AddToRecentFileList(argument);
        break;
    }
    // 7. Show the main window.
    m_mainFrame->resize(1200, 860);
    m_mainFrame->show();
    m_mainFrame->GetCommands().RefreshAll();
    return true;
}

int CDravvelApp::ExitInstance()
{
    // Teardown by code: nothing asks.
    CChildFrame::SetClosingWithoutQuestion(true);
    if (m_mainFrame) {
        // Walks a copy, because a document whose last view closes can unlist itself from
        // m_documents through OnDocumentFinished.
        for (CDravvelDoc* document : std::vector<CDravvelDoc*>(m_documents)) document->CloseAllViews();
        delete m_mainFrame;
        m_mainFrame = nullptr;
    }
    // Deletes the documents still listed; one already handed to deleteLater is no longer in the
    // list.
    for (CDravvelDoc* document : m_documents) delete document;
    m_documents.clear();
    return 0;
}

CDravvelDoc* CDravvelApp::OpenNewDocument()
{
    if (!m_mainFrame) return nullptr;
    auto* document = new CDravvelDoc(this);
    connect(document, &CDravvelDoc::LastViewClosed, this, &CDravvelApp::OnDocumentFinished);
    m_documents.push_back(document);
    // The document is listed before its view is made; if no frame results, it is unlisted and
    // deleted again.
    if (!CreateViewFrame(document)) {
        m_documents.pop_back();
        delete document;
        return nullptr;
    }
    return document;
}

CChildFrame* CDravvelApp::CreateViewFrame(CDravvelDoc* document)
{
    if (!m_mainFrame || !document) return nullptr;
    // Built on the first view and shared by every later view.
    if (!m_viewAssembly) m_viewAssembly = std::make_shared<dravvel::ViewAssembly>();
    auto* view = new CStandard3DView(document, m_viewAssembly);
    auto* frame = new CChildFrame(view);
    m_mainFrame->AddChildFrame(frame);
    return frame;
}

QMdiSubWindow* CDravvelApp::CreateAuxiliaryWindow(int kind)
{
    // Only kinds 0 and 2 are accepted, and a window that is made starts hidden.
    if (!m_mainFrame || !m_auxiliaryWindowMaker || (kind != 0 && kind != 2)) return nullptr;
    QMdiSubWindow* window = m_auxiliaryWindowMaker(kind);
    if (window) window->hide();
    return window;
}

void CDravvelApp::OnDocumentFinished(CDravvelDoc* document)
{
    auto it = std::find(m_documents.begin(), m_documents.end(), document);
    if (it == m_documents.end()) return;
    m_documents.erase(it);
    // Uses deleteLater because the signal that led here was emitted by the document itself.
    document->deleteLater();
}

void CDravvelApp::LoadRecentFiles()
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    m_recentFiles.clear();
    // Keys are numbered from 1, so a count of 4 reads File1 to File4. Empty entries are skipped,
    // which moves later files up.
    for (unsigned i = 0; i < ID_FILE_MRU_COUNT; ++i) {
        const QString file = settings.value(QString("Recent File List/File%1").arg(i + 1)).toString();
        if (!file.isEmpty()) m_recentFiles.push_back(file);
    }
}

void CDravvelApp::SaveRecentFiles() const
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    for (unsigned i = 0; i < ID_FILE_MRU_COUNT; ++i) {
        const QString key = QString("Recent File List/File%1").arg(i + 1);
        // Slots past the end of the list are removed, so a shortened list leaves no stale entries
        // in settings.
        if (int(i) < m_recentFiles.size()) settings.setValue(key, m_recentFiles[int(i)]);
        else settings.remove(key);
    }
}

void CDravvelApp::AddToRecentFileList(const QString& path)
{
    // Stores the absolute path, so two spellings of one file become one entry. The entry is
    // removed wherever it was, put first, then the list is cut to the cap.
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recentFiles.removeAll(full);
    m_recentFiles.prepend(full);
    while (m_recentFiles.size() > int(ID_FILE_MRU_COUNT)) m_recentFiles.removeLast();
    SaveRecentFiles();
    if (m_mainFrame) m_mainFrame->SetRecentFiles(m_recentFiles);
}

bool CDravvelApp::OpenRecentFile(unsigned index)
{
    if (int(index) >= m_recentFiles.size() || !m_sceneFileOpener || !m_mainFrame) return false;
    const QString path = m_recentFiles[int(index)];
    // With no active view, a new document is opened first so the file has a view to read into.
    if (!m_mainFrame->GetActiveView()) OpenNewDocument();
    CStandard3DView* view = m_mainFrame->GetActiveView();
    if (view && m_sceneFileOpener(view, path)) {
        AddToRecentFileList(path);
    } else {
        // A file that cannot be read any more leaves the list.
        m_recentFiles.removeAll(path);
        SaveRecentFiles();
        m_mainFrame->SetRecentFiles(m_recentFiles);
    }
    // Returns true even when reading failed, since the command was still handled.
    return true;
}

bool CDravvelApp::OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state)
{
    switch (id) {
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
    case ID_FILE_PRINT_SETUP:
        // These are always handled here, and the state is left untouched.
        return true;
    case ID_FILE_OPEN:
        // Without a document there is no view to read into; one is opened first.
        if (!m_documents.empty()) return false;
        return true;
    default:
        if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + ID_FILE_MRU_COUNT) {
            // With two recent files, entries 0 and 1 are enabled and the rest disabled. Without a
            // scene file opener, all of them are disabled.
            state.Enable(m_sceneFileOpener && int(id - ID_FILE_MRU_FILE1) < m_recentFiles.size());
            return true;
        }
        return false;
    }
}

bool CDravvelApp::OnCommand(unsigned id)
{
    switch (id) {
    case ID_APP_ABOUT: {
        CAboutDlg about(m_mainFrame);
        about.exec();
        return true;
    }
    case ID_APP_EXIT:
        // Closes only once the main frame's question to the views comes back yes.
        if (m_mainFrame && m_mainFrame->AskToCloseViews()) m_mainFrame->close();
        return true;
    case ID_FILE_PRINT_SETUP: {
        QPageSetupDialog dialog(&SharedPrinter(), m_mainFrame);
        dialog.exec();
        return true;
    }
    case ID_FILE_OPEN:
        // Handled here only while no document exists. One is opened, then ID_FILE_OPEN is posted
        // again, and on that dispatch this handler returns false so the command passes on.
        if (!m_documents.empty() || !OpenNewDocument()) return false;
        if (m_mainFrame) m_mainFrame->GetCommands().Post(ID_FILE_OPEN);
        return true;
    default:
        if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + ID_FILE_MRU_COUNT)
            return OpenRecentFile(id - ID_FILE_MRU_FILE1);
        return false;
    }
}
