/*
 * Opens a file with the desktop's handler, and shows a translated message and answers false when
 * the file is missing or no handler opened it.
 */
#include "OpenDocument.h"

#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QString>

bool OpenDocumentFile(const QString &path, QWidget *owner, const QString &langSection)
{
    if (!QFileInfo(path).isFile()) {
        platform::Ui().MessageBox(TrSection(langSection, QStringLiteral("文件名无效!")), QString(), MB_OK, owner);
        return false;
    }
    if (!platform::Ui().ShellOpen(path)) {
        platform::Ui().MessageBox(TrSection(langSection, QStringLiteral("没有相关联的应用程序!")), QString(), MB_OK, owner);
        return false;
    }
    return true;
}
