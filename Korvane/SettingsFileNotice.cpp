#include "SettingsFileNotice.h"

#include "LangText.h"
#include "TraceLog.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

#include <QSet>

namespace {

QSet<QString> &ToldFiles()
{
    static QSet<QString> told;
    return told;
}

}

QString UnreadLinesNotice(const platform::IniFile &ini)
{
    if (ini.Unreadable())
        return ini.Path() + QLatin1Char('\n') +
               TrText(QStringLiteral("文件不是可读的文本（编码无法识别），全部使用默认设置；程序不会改写该文件。"));
    const auto unread = ini.UnreadLines();
    if (unread.empty())
        return {};
    QString text = TrText(QStringLiteral("%1 中有无法读取的行（含有不是文本的字节）：这些行未读取，保持原样。")).arg(ini.Path());
    for (const auto &line : unread)
        text += QLatin1Char('\n') + TrText(QStringLiteral("第%1行：%2")).arg(line.number).arg(line.text);
    return text;
}

void TellUnreadLines(const platform::IniFile &ini)
{
    const QString text = UnreadLinesNotice(ini);
    if (text.isEmpty() || ToldFiles().contains(ini.Path()))
        return;
    ToldFiles().insert(ini.Path());
    KLOG("Korvane") << text.toStdString();
    platform::Ui().MessageBox(text, TrText(QStringLiteral("提示")), MB_OK | MB_ICONWARNING);
}

void ForgetToldSettingsFiles()
{
    ToldFiles().clear();
}
