// Pictures of every page at 1280x800 in each of the program's three languages, reached as a user
// reaches them: the program starts against the simulated drive, the settings sheet is set to the
// language and applied (simplified Chinese is the first run's own) and the application object
// starts again. Then page_shots <folder> writes <lang>_page_<id>.png for every page of the view
// (and <lang>_page_<id>_end.png with the page scrolled to its far corner where it is larger than
// the view), <lang>_params_<n>.png for the parameter table scrolled down screen by screen,
// <lang>_scope_tab_<n>.png for the oscilloscope's side tabs, <lang>_wizard_<step>.png for the
// setup wizard's steps and <lang>_settings_<n>.png for the settings sheet's pages; <lang> is
// "zh_CN", "zh_TW" or "en". A box that comes up is pictured as <lang>_box_<n>.png and closed.
#include "support/ProgramDirCopy.h"
#include "support/ProgramSession.h"
#include "support/LanguageShots.h"
#include "support/Shots.h"

#include "AppFlags.h"
#include "DlgSysSet.h"
#include "KorvaneApp.h"
#include "KorvaneView.h"
#include "MainFrame.h"
#include "PageIds.h"
#include "SimDrive.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgScopeDocker.h"
#include "database/DbServices.h"
#include "grid/DlgBCGGrid.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/grid/Grid.h"
#include "wizard/DlgSetupWizard.h"

#include <QApplication>
#include <QDialog>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstdio>

using shots::Pump;
using shots::Save;

namespace {

constexpr int kBaud = 115200;
constexpr int kPageIds[] = {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17};

bool Pictures(CMainFrame &frame, const QDir &folder, const QString &lang)
{
    bool ok = true;
    const auto file = [&](const QString &name) { return folder.filePath(lang + QLatin1Char('_') + name + QStringLiteral(".png")); };
    CKorvaneView *view = frame.GetActiveView();
    for (int id : kPageIds) {
        view->ShowPage(id);
        Pump(1500);
        const QString name = QStringLiteral("page_%1").arg(id);
        ok = Save(frame, file(name)) && ok;
        QScrollBar *v = view->VerticalBar();
        QScrollBar *h = view->HorizontalBar();
        if ((v->isVisible() && v->maximum() > 0) || (h->isVisible() && h->maximum() > 0)) {
            v->setValue(v->maximum());
            h->setValue(h->maximum());
            Pump(300);
            ok = Save(frame, file(name + QStringLiteral("_end"))) && ok;
            v->setValue(0);
            h->setValue(0);
        }
        if (auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage())) {
            for (int tab : {CDlgScopeDocker::kTabScopeSet, CDlgScopeDocker::kTabCursor, CDlgScopeDocker::kTabHistory}) {
                scope->Docker()->SelectTab(tab);
                Pump(600);
                ok = Save(frame, file(QStringLiteral("scope_tab_%1").arg(tab))) && ok;
            }
            scope->Docker()->SelectTab(CDlgScopeDocker::kTabSampling);
        }
        if (auto *params = qobject_cast<CDlgParams *>(view->CurrentPage())) {
            // The whole table, a screen at a time.
            QTableView *table = params->Grid()->GetGrid()->View(1);
            QScrollBar *bar = table->verticalScrollBar();
            for (int n = 1; bar->value() < bar->maximum() && n < 20; ++n) {
                bar->setValue(bar->value() + bar->pageStep());
                Pump(300);
                ok = Save(frame, file(QStringLiteral("params_%1").arg(n))) && ok;
            }
            bar->setValue(0);
        }
        if (auto *wizard = qobject_cast<CDlgSetupWizard *>(view->CurrentPage())) {
            for (int step = 1; step < 7; ++step) {
                wizard->SwitchToPage(step);
                Pump(800);
                ok = Save(frame, file(QStringLiteral("wizard_%1").arg(step))) && ok;
            }
            wizard->SwitchToPage(0);
        }
    }
    {
        CDlgSysSet settings(&frame);
        settings.Create(&frame);
        settings.show();
        Pump(600);
        for (int i = 0; i < settings.m_sheet->count(); ++i) {
            settings.m_sheet->setCurrentIndex(i);
            Pump(300);
            ok = Save(settings, file(QStringLiteral("settings_%1").arg(i))) && ok;
        }
        settings.DestroyWindow();
    }
    view->ShowPage(kParamsPageId);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const auto out = shots::OutputFolder(argc, argv, "page_shots <folder>");
    if (!out)
        return 2;
    const QDir &folder = *out;
    return shots::InEachLanguage(
        {{CLanguageConf::kSimplified, "zh_CN"}, {CLanguageConf::kTraditional, "zh_TW"}, {CLanguageConf::kEnglish, "en"}},
        kBaud, [&](CMainFrame &frame, const QString &lang) {
            // A box of the program's own that comes up is pictured and closed.
            int boxes = 0;
            QTimer boxWatch;
            QObject::connect(&boxWatch, &QTimer::timeout, [&] {
                QWidget *box = QApplication::activeModalWidget();
                if (!box)
                    return;
                Save(*box, folder.filePath(lang + QStringLiteral("_box_%1.png").arg(boxes++)));
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->reject();
                else
                    box->close();
            });
            boxWatch.start(700);
            return Pictures(frame, folder, lang);
        });
}
