/*
 * Works out the program's language and serves its texts. A choice by number goes to the language
 * configuration, names a file under "config/", is written to setting.ini, installs Qt's own
 * translation and calls every registered listener. Texts are read from that file by section and
 * key, cut to kLangTextMax characters, with the escapes \t, \r and \n turned into characters.
 * Dialogs and the view are translated by walking their controls and reading keys "IDD<res>_<id>".
 * All state sits in the one CLangText from GetLangText, whose module directory SetLanguage and
 * StoredLanguageChoice fill in when it is still empty.
 */
#include "LangText.h"

#include "LangFormat.h"
#include "PathHelpers.h"
#include "platform/ControlId.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/WindowText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// What ReadLangIniString answers for a missing key, so a missing text shows as this word rather
// than as nothing.
const QString kNotFound = QStringLiteral("Not found");
// The profile reads of the language texts take at most this many characters.
constexpr qsizetype kLangTextMax = 999;

// One entry per language; its index in kLanguages is the language number, and `name` is the word
// stored in setting.ini.
struct LanguageChoice {
    const char *name;
    const char *file;
    QLocale::Language language;
    QLocale::Territory territory;
    const char *qtTranslation;  // Qt's own texts; none for English, Qt's source language
};

// In the order of the language numbers.
const LanguageChoice kLanguages[] = {
    {"ChineseS", "config/chinese_S.ini", QLocale::Chinese, QLocale::China, "qtbase_zh_CN"},
    {"ChineseT", "config/chinese_T.ini", QLocale::Chinese, QLocale::Taiwan, "qtbase_zh_TW"},
    {"EnglishUS", "config/english_US.ini", QLocale::English, QLocale::UnitedStates, nullptr},
};
constexpr unsigned kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);

// Keyed by the ids AddLanguageListener hands out; ids only grow, so the map calls listeners in the
// order they registered.
std::map<int, std::function<void()>> &Listeners()
{
    static std::map<int, std::function<void()>> listeners;
    return listeners;
}

std::unique_ptr<QTranslator> &InstalledQtTranslator()
{
    static std::unique_ptr<QTranslator> installed;
    return installed;
}

// The translator goes with the application, not after it with the process's statics.
void DropQtTranslator()
{
    // Removed first because InstallQtTranslation registers it again on each install, which keeps
    // it from piling up.
    qRemovePostRoutine(DropQtTranslator);
    if (InstalledQtTranslator() && QCoreApplication::instance())
        QCoreApplication::removeTranslator(InstalledQtTranslator().get());
    InstalledQtTranslator().reset();
}

// Qt's texts in the chosen language: the translator of the last choice, replaced.
void InstallQtTranslation(const char *name)
{
    // The last translator goes first, so a language with no Qt translation (English) is left with
    // Qt's source texts.
    DropQtTranslator();
    if (!name || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // A translation that fails to load is discarded, and Qt's texts stay in their source language.
    if (!translator->load(QString::fromLatin1(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    InstalledQtTranslator() = std::move(translator);
    qAddPostRoutine(DropQtTranslator);
}

// Walks the controls of a dialog: widgets with a control id are handed to `fn`; plain
// containers without one (frames, layouts' hosts) are looked through, as a dialog template
// would have held their controls directly.
template <typename Fn>
void ForEachControl(QWidget *parent, Fn &&fn)
{
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // A child that is a window of its own is skipped.
        if (!w || w->isWindow())
            continue;
        const int id = platform::GetCtrlId(w);
        // The walk stops at a widget with an id, so its children are never visited.
        if (id != platform::kNoCtrlId)
            fn(w, id);
        else
            ForEachControl(w, fn);
    }
}

void TranslateControls(QWidget *parent, const IniFile &ini, const QString &section, int resId)
{
    ForEachControl(parent, [&](QWidget *w, int id) {
        // For example, resource 130 and control 1001 give the key "IDD130_1001". An empty or
        // missing text leaves the control's current text.
        const QString text = ini.Read(section, QStringLiteral("IDD%1_%2").arg(resId).arg(id))
                                 .left(kLangTextMax);
        if (!text.isEmpty())
            platform::SetWindowText(w, ReplaceLangEscapes(text.trimmed()));
    });
}

}

void CLangText::SetModuleDir(const QString &programDir)
{
    // For example, "/opt/app" becomes "/opt/app/", and the setting file becomes
    // "/opt/app/config/setting.ini".
    m_strModuleDir = programDir.endsWith(u'/') ? programDir : programDir + u'/';
    m_strSettingIni = m_strModuleDir + QStringLiteral("config/setting.ini");
}

CLangText &GetLangText()
{
    static CLangText state;
    return state;
}

QString DefaultLangDataFile()
{
    return GetModulePath(QStringLiteral("config/LangTable.tsv"));
}

bool InitLanguage(const std::function<void(const QString &message)> &showError)
{
    ISqlite *sqlite = GetSqlite();
    // Without the data file, the message goes to showError or, when there is none, to stderr, and
    // the language is left unset.
    if (!sqlite->HasDataFile()) {
        const QString message = QStringLiteral("There is not %1 file").arg(sqlite->m_strDataFile);
        if (showError)
            showError(message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return false;
    }
    sqlite->Load();
    CLanguageConf *conf = CLanguageConf::GetTheOne();
    GetLangText().m_nLanguage = int(conf->Get());
    conf->Set(unsigned(GetLangText().m_nLanguage));
    return true;
}

void SetLanguage(const QString &language)
{
    CLangText &state = GetLangText();
    if (state.m_strModuleDir.isEmpty())
        state.SetModuleDir(GetProgramDir());
    QString name = language;
    // With no name given, setting.ini is read, with "ChineseS" when the entry is missing. An entry
    // that is present but empty ends the call with nothing changed.
    if (name.isEmpty()) {
        name = IniFile::GetString(state.m_strSettingIni, QStringLiteral("Setting"),
                                  QStringLiteral("Language"), QStringLiteral("ChineseS"))
                   .left(kLangTextMax);
        if (name.isEmpty())
            return;
    }
    // The language files are read again from disk after a switch.
    if (!state.m_strLangFile.isEmpty())
        IniFile::DropCached(state.m_strLangFile);
    // A name not in the table leaves the language file and the locale as they were, but the name
    // is still kept and written to setting.ini.
    for (const LanguageChoice &c : kLanguages) {
        if (name == QLatin1String(c.name)) {
            state.m_strLangFile = state.m_strModuleDir + QLatin1String(c.file);
            IniFile::DropCached(state.m_strLangFile);
            QLocale::setDefault(QLocale(c.language, c.territory));
            break;
        }
    }
    state.m_strLanguage = name;
    IniFile::WriteString(state.m_strSettingIni, QStringLiteral("Setting"),
                         QStringLiteral("Language"), name);
}

QString LanguageNameOf(unsigned number)
{
    // Numbers beyond the table give an empty name.
    return number < kLanguageCount ? QString::fromLatin1(kLanguages[number].name) : QString();
}

int LanguageNumberOf(const QString &name)
{
    for (unsigned i = 0; i < kLanguageCount; ++i)
        if (name == QLatin1String(kLanguages[i].name))
            return int(i);
    return -1;
}

void SelectLanguage(unsigned number)
{
    // A number out of range is ignored entirely, so no listener runs.
    if (number >= kLanguageCount)
        return;
    CLanguageConf::GetTheOne()->Set(number);
    GetLangText().m_nLanguage = int(number);
    SetLanguage(LanguageNameOf(number));
    InstallQtTranslation(kLanguages[number].qtTranslation);
    // A listener may add or remove listeners: the ones present now are told.
    std::vector<std::function<void()>> now;
    for (const auto &[id, fn] : Listeners())
        now.push_back(fn);
    for (const auto &fn : now)
        fn();
}

QString LanguageFilePath(const QString &path)
{
    // Indexed by language number. For example, with number 1, "help/manual.pdf" becomes
    // "help/manual_T.pdf" when that file exists, or else the path is kept.
    static const char *const kSuffix[] = {"", "_T", "_E"};
    const unsigned number = CLanguageConf::GetTheOne()->Get();
    if (number == CLanguageConf::kSimplified || number >= kLanguageCount)
        return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a directory, so the suffix goes at the end:
    // "v1.2/readme" becomes "v1.2/readme_T".
    const qsizetype at = dot > slash ? dot : path.size();
    const QString own = path.left(at) + QLatin1String(kSuffix[number]) + path.mid(at);
    return QFileInfo::exists(own) ? own : path;
}

unsigned StoredLanguageChoice()
{
    CLangText &state = GetLangText();
    if (state.m_strModuleDir.isEmpty())
        state.SetModuleDir(GetProgramDir());
    const unsigned number = CLanguageConf::GetTheOne()->Get();
    const int named = LanguageNumberOf(
        IniFile::GetString(state.m_strSettingIni, QStringLiteral("Setting"), QStringLiteral("Language"), QString())
            .left(kLangTextMax));
    // The setting.ini name wins only when the configuration holds kSimplified and the name is a
    // different known language. For example, kSimplified with "EnglishUS" answers 2; any other
    // stored number is answered as it is.
    if (named < 0 || unsigned(named) == number || number != CLanguageConf::kSimplified)
        return number;
    return unsigned(named);
}

int AddLanguageListener(std::function<void()> fn)
{
    // Ids start at 1 and are never handed out twice.
    static int next = 0;
    Listeners().emplace(++next, std::move(fn));
    return next;
}

void RemoveLanguageListener(int id)
{
    Listeners().erase(id);
}

QString ReplaceLangEscapes(QString text)
{
    // Each escape is two characters in the file (a backslash and a letter) and becomes one control
    // character.
    text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

QString ReadLangIniString(const QString &section, const QString &key)
{
    const QString text =
        IniFile::GetString(GetLangText().m_strLangFile, section, key, kNotFound).left(kLangTextMax);
    return ReplaceLangEscapes(text);
}

QString LoadLangString(const QString &key)
{
    return ReadLangIniString(QStringLiteral("String"), key);
}

QString LoadLangString(const char *key)
{
    return LoadLangString(QString::fromUtf8(key));
}

QString LoadLangNumber(const char *key, long long value)
{
    return FillLangFormat(LoadLangString(key), {value});
}

void TranslateDialog(QWidget *dlg, int dlgResId)
{
    if (!dlg)
        return;
    // The language file is opened once for the caption and all of the dialog's controls.
    const IniFile ini(GetLangText().m_strLangFile);
    const QString section = QStringLiteral("DIALOG");
    // The caption is stored under the key "IDD<res>_DLG" in section DIALOG, and the controls are
    // in the same section.
    const QString caption =
        ini.Read(section, QStringLiteral("IDD%1_DLG").arg(dlgResId)).left(kLangTextMax);
    if (!caption.isEmpty())
        dlg->setWindowTitle(caption.trimmed());
    TranslateControls(dlg, ini, section, dlgResId);
}

void TranslateViewControls(QWidget *view)
{
    if (!view)
        return;
    const IniFile ini(GetLangText().m_strLangFile);
    // The view's controls are read from section VIEW under kScopeViewResId.
    TranslateControls(view, ini, QStringLiteral("VIEW"), kScopeViewResId);
}

// Fills each %s or %d with the next value in turn, and %% gives a single %. For example, "%s of
// %d%%" with {"3","10"} gives "3 of 10%". Placeholders beyond the values, other letters after %,
// and a % at the end are copied as they stand.
QString FillLangPlaces(const QString &format, const QStringList &values)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar k = format[i + 1];
            if (k == QLatin1Char('%')) {
                out += c;
                ++i;
                continue;
            }
            if ((k == QLatin1Char('s') || k == QLatin1Char('d')) && next < values.size()) {
                out += values[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

