/*
 * Turns a FileDialogRequest into a modal Qt file dialog, or hands it to the installed responder
 * instead. The responder is a function-local static, so setting it affects every later question in
 * the process. ToNameFilters converts the pipe-separated menu filter into Qt name filters.
 */
#include "platform/FileDialog.h"

#include <QApplication>
#include <QFileDialog>

namespace dravvel {
namespace {

FileDialogResponder& Responder()
{
    static FileDialogResponder responder;
    return responder;
}

}  // namespace

void SetFileDialogResponder(FileDialogResponder responder) { Responder() = std::move(responder); }

QStringList ToNameFilters(const QString& filter)
{
    QStringList parts = filter.split('|');
    QStringList filters;
    // Parts are read in pairs, and a trailing odd part is ignored. "Scenes (*.scn)|*.scn;*.xml||"
    // splits into "Scenes (*.scn)", "*.scn;*.xml", "" and "", giving one filter, "Scenes (*.scn
    // *.xml)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.isEmpty()) break;  // the closing "||"
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        // Qt reads the patterns from the last parentheses: replace the description's own.
        const int open = description.lastIndexOf('(');
        // open > 0 leaves a description that starts with '(' as it is.
        if (open > 0 && description.endsWith(')')) description = description.left(open).trimmed();
        filters << QString("%1 (%2)").arg(description, patterns.join(' '));
    }
    return filters;
}

QStringList AskFileNames(const FileDialogRequest& request, QWidget* parent)
{
    // A set responder always wins, even where a dialog could be shown.
    if (Responder()) return Responder()(request);
    // Without a QApplication no widget can be shown, so the question is answered as if cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    switch (request.mode) {
    case FileDialogMode::OpenOne:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // mustExist matters only here; OpenMany always requires existing files and Save never
        // does.
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        break;
    case FileDialogMode::OpenMany:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogMode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    }
    if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
    const QStringList filters = ToNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // A name with '*' or '?' is not preselected, since it names no single file.
    if (!request.fileName.isEmpty() && !request.fileName.contains('*') && !request.fileName.contains('?'))
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString AskFileName(const FileDialogRequest& request, QWidget* parent)
{
    const QStringList files = AskFileNames(request, parent);
    // Of several chosen files only the first is kept.
    return files.isEmpty() ? QString() : files.front();
}

QString AskSaveName(const QString& extension, const QString& name, const QString& filter, QWidget* parent)
{
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.defaultExtension = extension;
    request.fileName = name;
    request.filter = filter;
    request.mustExist = false;
    return AskFileName(request, parent);
}

}  // namespace dravvel
