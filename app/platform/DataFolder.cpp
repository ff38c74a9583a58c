/*
 * Asks QStandardPaths for the application-data location and creates it with mkpath. An empty
 * result means no usable folder; appended to a file name, it would point into the working
 * directory.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace dravvel {

std::string GetWritableDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return std::string();
    return QDir(folder).absolutePath().toStdString() + "/";
}

}  // namespace dravvel
