#pragma once
// The picture programs' walk over the languages, as a user reaches each: a program folder of its
// own against the simulated drive; the program starts (in simplified Chinese), the settings
// sheet is set to the language and applied, and the application object starts again, with no
// safety prompt in front of the motor pages. `pictures` is then given the main window and the
// language's short name.
#include "support/ProgramDirCopy.h"
#include "support/ProgramSession.h"

#include "AppFlags.h"
#include "KorvaneApp.h"
#include "MainFrame.h"
#include "SimDrive.h"
#include "database/DbServices.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <functional>
#include <memory>
#include <vector>

namespace shots {

struct Language
{
    unsigned number;
    const char *name;
};

// 0 when every language's pictures were taken, 1 when one failed or the program did not start.
inline int InEachLanguage(const std::vector<Language> &languages, int baud,
                          const std::function<bool(CMainFrame &, const QString &)> &pictures)
{
    int result = 0;
    for (const Language &l : languages) {
        const ProgramDirCopy program(true);
        SetDbProgramDir(program.Bin(QString()));
        SimDrive sim;
        if (!program.IsValid() || !sim.Start())
            return 1;
        sim.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath());
        sim.SetBaud(baud);
        platform::IniFile::WriteString(program.Bin("config/config.ini"), "SerialPort", "ComBaud", QString::number(baud));
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(sim.SlavePath()));
        // The pictures are taken without a question in between.
        platform::ScopedUiServices ui{std::make_shared<platform::ScriptedUiServices>()};
        if (l.number != CLanguageConf::kSimplified) {
            CKorvaneApp korvane;
            CMainFrame *frame = session::Start(korvane, 1280, 800);
            if (!frame || !session::ApplyLanguage(*frame, l.number))
                return 1;
            korvane.ExitInstance();
        }
        {
            CKorvaneApp korvane;
            CMainFrame *frame = session::Start(korvane, 1280, 800);
            if (!frame)
                return 1;
            GetAppFlags()->m_bIsDangerJogMoveWnd = TRUE;
            GetAppFlags()->m_bIsDangerAnalyseWnd = TRUE;
            GetAppFlags()->m_bIsDangerInertiaWnd = TRUE;
            GetAppFlags()->UpdateDangerWnd();
            if (!pictures(*frame, QString::fromLatin1(l.name)))
                result = 1;
            korvane.ExitInstance();
        }
        qunsetenv("KORVANE_DEVICE");
        sim.Stop();
        SetDbProgramDir(QString());
    }
    return result;
}

}
