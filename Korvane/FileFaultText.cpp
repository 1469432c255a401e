/*
 * Gives each file fault the user's words in simplified Chinese and joins them under a message on a
 * line of their own. The Shown variant and TranslatedLines pass each line through TrText
 * separately, so a refusal and its cause are each looked up as texts of their own.
 */
#include "FileFaultText.h"

#include "platform/LanguageConf.h"

QString FileFaultText(platform::FileFault fault)
{
    using platform::FileFault;
    switch (fault) {
    case FileFault::Missing:
        return QString::fromUtf8("文件或文件夹不存在");
    case FileFault::NotAFile:
        return QString::fromUtf8("该名称是一个文件夹");
    case FileFault::ReadOnlyFile:
        return QString::fromUtf8("文件为只读");
    case FileFault::ReadOnlyDisk:
        return QString::fromUtf8("磁盘为只读");
    case FileFault::NoPermission:
        return QString::fromUtf8("没有访问权限");
    case FileFault::DiskFull:
        return QString::fromUtf8("磁盘已满");
    case FileFault::Locked:
        return QString::fromUtf8("文件被其他程序占用");
    case FileFault::NameTooLong:
        return QString::fromUtf8("文件名过长");
    case FileFault::WrongFormat:
        return QString::fromUtf8("文件格式不对或已损坏");
    // These faults give an empty string, so both With functions return their text unchanged, with
    // no trailing newline.
    case FileFault::None:
    case FileFault::Other:
        break;
    }
    return {};
}

QString WithFileFault(const QString &text, platform::FileFault fault)
{
    const QString why = FileFaultText(fault);
    // Both parts stay in the source language here.
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

QString WithFileFaultShown(const QString &shown, platform::FileFault fault)
{
    const QString why = FileFaultText(fault);
    // Only the fault's words are translated.
    return why.isEmpty() ? shown : shown + QLatin1Char('\n') + TrText(why);
}

QString TranslatedLines(const QString &source)
{
    // A source with no newline comes back as one translated line.
    QStringList lines = source.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = TrText(line);
    return lines.join(QLatin1Char('\n'));
}
