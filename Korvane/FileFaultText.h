#pragma once
// The user's words for why a file could not be written or read (simplified Chinese source
// texts, translated where they are shown).
#include "platform/SaveFile.h"

#include <QString>

// Empty for a fault the user can do nothing about by name.
QString FileFaultText(platform::FileFault fault);
// `text`, and on a line of its own the fault's words when there are any.
QString WithFileFault(const QString &text, platform::FileFault fault);
// The same for a text already in the user's language: the fault's words are translated too.
QString WithFileFaultShown(const QString &shown, platform::FileFault fault);
// A source text whose lines are texts of their own (a refusal and its cause), each translated.
QString TranslatedLines(const QString &source);
