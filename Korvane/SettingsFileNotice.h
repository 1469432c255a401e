#pragma once
// Lines of a settings file (config.ini, SysSet.ini, the oscilloscope's, a language file) that hold
// a byte that is no text are not read and keep their bytes; the user hears of them once a start.
#include <QString>

namespace platform {
class IniFile;
}

// The file's name and each line not read with its number (or that the file reads as no text at
// all); empty when every line was read.
QString UnreadLinesNotice(const platform::IniFile &ini);

// Tells UnreadLinesNotice in a box and in the log, once a start for each file. GUI thread.
void TellUnreadLines(const platform::IniFile &ini);

// A new start: every file is told again.
void ForgetToldSettingsFiles();
