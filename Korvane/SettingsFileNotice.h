#pragma once
// Lines of a settings file (config.ini, SysSet.ini, the oscilloscope's, a language file) that hold
// a byte that is no text are not read and keep their bytes; the user hears of them once a start.
#include <QString>

#include <cstddef>

namespace platform {
class IniFile;
}

// How much of the lines not read a notice shows: the first few, each cut short.
constexpr size_t kShownUnreadLines = 5;
constexpr qsizetype kShownUnreadChars = 60;

// The file's name and each line not read with its number (or that the file reads as no text at
// all), and which settings a change in the program could not save beside a line not read (those
// of a section whose head was not read, those a head's or a key's name not read could stand
// for); empty when every line was read.
QString UnreadLinesNotice(const platform::IniFile &ini);

// Tells UnreadLinesNotice in a box and in the log, once a start for each file. GUI thread.
void TellUnreadLines(const platform::IniFile &ini);

// A language file that holds no text at all (empty, or sections without keys): the user would see
// every text as its key. Empty when it holds some; an unreadable file is UnreadLinesNotice's.
QString EmptyLanguageFileNotice(const platform::IniFile &ini);
void TellEmptyLanguageFile(const platform::IniFile &ini);

// A new start: every file is told again.
void ForgetToldSettingsFiles();
