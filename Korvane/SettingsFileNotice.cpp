/*
 * Builds the warnings for a settings file with lines that could not be read, or for a language
 * file with no text, and shows each warning at most once per file path until the told set is
 * cleared. The two notice functions only build strings from the IniFile. The two Tell functions
 * pass those strings to TellOnce, which records the path, logs the text and shows a box. Both
 * share one set keyed on the path, so after one notice is shown for a file, neither notice is
 * shown for it again.
 */
#include "SettingsFileNotice.h"

#include "LangText.h"
#include "TraceLog.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

#include <QSet>

#include <algorithm>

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
    QString text = TrText(QStringLiteral("%1 中有无法读取的行（含有不是文本的字节）：这些行未读取，保持原样；只有在程序中更改了某行的设置，才会用新值替换该行。"))
                       .arg(ini.Path());
    // The box stays within the screen whatever the file holds: a few lines, each cut short.
    const size_t shown = std::min(unread.size(), kShownUnreadLines);
    // Lists at most kShownUnreadLines lines. For example, 8 unread lines list the first 5 and then
    // a line counting the 3 others.
    for (size_t i = 0; i < shown; ++i) {
        QString line = unread[i].text;
        // A line of 70 characters shows its first 60 followed by an ellipsis.
        if (line.size() > kShownUnreadChars)
            line = line.left(kShownUnreadChars) + QStringLiteral("…");
        text += QLatin1Char('\n') + TrText(QStringLiteral("第%1行：%2")).arg(unread[i].number).arg(line);
    }
    if (unread.size() > shown)
        text += QLatin1Char('\n') + TrText(QStringLiteral("另有%1行无法读取。")).arg(unread.size() - shown);
    // The settings a change in the program cannot save: a new line beside one not read could
    // stand for it, and a save never writes one there.
    QStringList unsaved;
    for (const platform::IniFile::UnreadLine &line : unread) {
        QString said;
        using Hides = platform::IniFile::Hides;
        if (line.hides == Hides::Section)
            said = TrText(QStringLiteral("节 [%1] 的标题无法读取：该节中的设置在程序中更改后无法保存。")).arg(line.name);
        else if (line.hides == Hides::AnySection)
            said = TrText(QStringLiteral("第%1行的节名无法读取：文件中没有的节不会被添加，其中的设置在程序中更改后无法保存。")).arg(line.number);
        else if (line.hides == Hides::AnyKey && !line.section.isEmpty())
            said = TrText(QStringLiteral("第%1行的键名无法读取：[%2] 节中没有的设置不会被添加，在程序中更改后无法保存。"))
                       .arg(line.number)
                       .arg(line.section);
        // Repeated statements are added only once, and at most 5 distinct ones are kept. An AnyKey
        // line with no section adds nothing.
        if (!said.isEmpty() && !unsaved.contains(said) && unsaved.size() < int(kShownUnreadLines))
            unsaved << said;
    }
    for (const QString &said : unsaved)
        text += QLatin1Char('\n') + said;
    return text;
}

namespace {

// Once a start for each file, in a box and in the log.
void TellOnce(const QString &path, const QString &text)
{
    // Empty text does not record the path, so a later non-empty notice for the same file is still
    // shown.
    if (text.isEmpty() || ToldFiles().contains(path))
        return;
    ToldFiles().insert(path);
    KLOG("Korvane") << text.toStdString();
    platform::Ui().MessageBox(text, TrText(QStringLiteral("提示")), MB_OK | MB_ICONWARNING);
}

}

void TellUnreadLines(const platform::IniFile &ini)
{
    TellOnce(ini.Path(), UnreadLinesNotice(ini));
}

void ForgetToldSettingsFiles()
{
    ToldFiles().clear();
}

QString EmptyLanguageFileNotice(const platform::IniFile &ini)
{
    // An unreadable file is left to UnreadLinesNotice.
    if (ini.Unreadable())
        return {};
    // A single key in any section counts as text. A file with no sections at all gets the notice.
    for (const QString &section : ini.SectionNames())
        if (!ini.KeyNames(section).isEmpty())
            return {};
    return ini.Path() + QLatin1Char('\n') + TrText(QStringLiteral("语言文件中没有任何文字：界面上的文字将显示为其键名。"));
}

void TellEmptyLanguageFile(const platform::IniFile &ini)
{
    TellOnce(ini.Path(), EmptyLanguageFileNotice(ini));
}
