// Modal file-name questions (open one, open several, save), with filters written as the
// program's menus give them: "Description|patterns|Description|patterns||", patterns split
// by ';'. Tests and scripted runs can answer them without showing anything.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace dravvel {

enum class FileDialogMode { OpenOne, OpenMany, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::OpenOne;
    QString title;
    QString defaultExtension;  // without the dot; added to a typed name that has none
    QString fileName;          // the initial name; a name with wildcards only filters
    QString filter;            // "Description|patterns|...||"
    bool mustExist = true;     // open: the files and their folders must exist
};

// The chosen files (absolute paths), or an empty list when the user cancels.
QStringList AskFileNames(const FileDialogRequest& request, QWidget* parent = nullptr);
// The first chosen file, or an empty string when the user cancels.
QString AskFileName(const FileDialogRequest& request, QWidget* parent = nullptr);
// A save question (the file need not exist): default extension, initial name, filter.
QString AskSaveName(const QString& extension, const QString& name, const QString& filter, QWidget* parent = nullptr);

// While set, every question goes to the responder instead of the screen. Pass an empty
// function to show dialogs again.
using FileDialogResponder = std::function<QStringList(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

// The filter as Qt name filters: "Description (pattern pattern)" per entry.
QStringList ToNameFilters(const QString& filter);

}  // namespace dravvel
