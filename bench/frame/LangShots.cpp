// Pictures of the program in English and traditional Chinese, reached as a user reaches them:
// the program starts (in simplified Chinese) against the simulated drive, the settings sheet is
// set to the language and applied, and the application object starts again. Then, for each
// language, lang_shots <folder> writes <lang>_comm.png (the communication dialog),
// <lang>_scope_sources.png (the oscilloscope's source list, open), <lang>_jog_off.png and
// <lang>_jog_on.png (the jog page with its switch off and on), <lang>_yesno.png (a question box
// with Qt's own buttons), <lang>_jog_tip.png (the jog page's safety prompt) and
// <lang>_data_monitor.png (its first chart on the widest name of its list),
// <lang>_table_style.png (the parameter table's style editor, opened by a right-click on the
// table's header and its menu's first item) and <lang>_notch.png (the notch dialog of the
// frequency analysis page, opened by its button); <lang> is "en" or "zh_TW". Where a dialog lies
// or how wide it is, is printed beside its file name: it has to fit a 1280x800 screen.
#include "support/ProgramDirCopy.h"
#include "support/ProgramSession.h"
#include "support/LanguageShots.h"
#include "support/Shots.h"

#include "AppFlags.h"
#include "DlgCommSetting.h"
#include "DlgSetLanguage.h"
#include "DlgShowTip.h"
#include "DlgSysSet.h"
#include "KorvaneApp.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "MainFrame.h"
#include "PageIds.h"
#include "SimDrive.h"
#include "Wnds/auxFunction/AidSafetyPrompt.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/DlgStatusData.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "database/DbServices.h"
#include "grid/DlgBCGGrid.h"
#include "grid/DlgGridCtrlTableStyle.h"
#include "grid/GridMenu.h"
#include "platform/CommandId.h"
#include "platform/ControlId.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using shots::Pump;
using shots::Save;

namespace {

constexpr int kBaud = 115200;

void PrintPlace(const QWidget &w)
{
    const QRect r = w.frameGeometry();
    std::printf("  \"%s\" at %d,%d size %dx%d\n", w.windowTitle().toUtf8().constData(), r.x(), r.y(), r.width(),
                r.height());
}

// Right-clicks the header of the parameter table's first column and picks the menu's style
// item; the editor, modal, is pictured and cancelled.
bool StyleEditorPicture(CKorvaneView &view, const QString &path)
{
    view.ShowPage(kParamsPageId);
    Pump(800);
    auto *params = qobject_cast<CDlgParams *>(view.CurrentPage());
    CDlgBCGGrid *grid = params ? params->Grid() : nullptr;
    if (!grid || !grid->GetGrid())
        return false;
    QHeaderView *header = grid->GetGrid()->View(1)->horizontalHeader();
    const int column = header->logicalIndexAt(4);
    const QPoint over(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 4);
    bool saved = false;
    QTimer step;
    step.setInterval(50);
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (auto *editor = qobject_cast<CDlgGridCtrlTableStyle *>(QApplication::activeModalWidget())) {
            step.stop();
            Pump(600);
            saved = Save(*editor, path);
            PrintPlace(*editor);
            editor->EndDialog(IDCANCEL);
            return;
        }
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            if (platform::GetCommandId(a) == int(ID_GRID_MENU_STYLE)) {
                menu->setActiveAction(a);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
                return;
            }
        }
    });
    step.start();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(over), QPointF(header->viewport()->mapToGlobal(over)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    Pump(3000, [&] { return saved; });
    step.stop();
    return saved;
}

// The frequency analysis page's notch button, pressed; the dialog it opens is pictured.
bool NotchPicture(CKorvaneView &view, const QString &path)
{
    view.ShowPage(12);
    Pump(1200);
    auto *page = qobject_cast<DlgAidAnalyse *>(view.CurrentPage());
    auto *button = page ? qobject_cast<QAbstractButton *>(platform::FindCtrl(page, CDlgAidAnalyzeDocker::IDC_SET_NOTCH)) : nullptr;
    if (!button)
        return false;
    button->click();
    Pump(1500);
    CSetXBQ *notch = page->NotchDialog();
    if (!notch || !notch->isVisible())
        return false;
    const bool saved = Save(*notch, path);
    PrintPlace(*notch);
    notch->hide();
    return saved;
}

bool Pictures(CMainFrame &frame, const QDir &folder, const QString &lang)
{
    bool ok = true;
    const auto file = [&](const char *name) { return folder.filePath(lang + QLatin1Char('_') + QLatin1String(name)); };
    {
        CDlgCommSetting comm(&frame);
        comm.setParent(&frame, Qt::Dialog);
        comm.Create(&frame);
        comm.show();
        Pump(800);
        ok = Save(comm, file("comm.png")) && ok;
        comm.DestroyWindow();
    }
    CKorvaneView *view = frame.GetActiveView();
    view->ShowPage(kScopePageId);
    Pump(1500);
    if (auto *panel = view->CurrentPage()->findChild<CDlgSocpeParam *>()) {
        QComboBox *source = panel->Source(1);
        source->showPopup();
        Pump(600);
        ok = Save(*source->view()->window(), file("scope_sources.png")) && ok;
        source->hidePopup();
    }
    view->ShowPage(4);
    Pump(1200);
    ok = Save(frame, file("jog_off.png")) && ok;
    if (auto *jog = qobject_cast<CDlgAidJogMove *>(view->CurrentPage())) {
        jog->EnableButton()->click();
        Pump(3000, [&] { return jog->JogState() == 1; });
        Pump(300);
        ok = Save(frame, file("jog_on.png")) && ok;
        jog->EnableButton()->click();
        Pump(1500, [&] { return jog->JogState() == 0; });
    }
    view->ShowPage(6);
    Pump(800);
    if (auto *monitor = qobject_cast<CDlgStatusData *>(view->CurrentPage())) {
        QComboBox *first = monitor->Combo(0);
        int widest = 0;
        for (int i = 0; i < first->count(); ++i)
            if (first->fontMetrics().horizontalAdvance(first->itemText(i)) >
                first->fontMetrics().horizontalAdvance(first->itemText(widest)))
                widest = i;
        first->setCurrentIndex(widest);
        for (int k = 1; k < CDlgStatusData::kSlots; ++k)
            monitor->Combo(k)->setCurrentIndex(k);
        Pump(600);
        ok = Save(frame, file("data_monitor.png")) && ok;
    }
    ok = StyleEditorPicture(*view, file("table_style.png")) && ok;
    ok = NotchPicture(*view, file("notch.png")) && ok;
    view->ShowPage(kParamsPageId);
    {
        // A question as the program asks it, with Qt's own standard buttons.
        QMessageBox box(QMessageBox::Question, TrText(QStringLiteral("提示")),
                        TrText(QStringLiteral("是否保存对当前工程的更改？")), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        &frame);
        box.show();
        Pump(500);
        ok = Save(box, file("yesno.png")) && ok;
    }
    {
        CDlgShowTip tip(&frame);
        tip.m_strImagePath = AidSafetyPicturePath(QStringLiteral("JogTip.png"));
        tip.setParent(&frame, Qt::Dialog);
        tip.Create(&frame);
        tip.show();
        Pump(600);
        ok = Save(tip, file("jog_tip.png")) && ok;
        tip.DestroyWindow();
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const auto out = shots::OutputFolder(argc, argv, "lang_shots <folder>");
    if (!out)
        return 2;
    const QDir &folder = *out;
    return shots::InEachLanguage({{CLanguageConf::kEnglish, "en"}, {CLanguageConf::kTraditional, "zh_TW"}}, kBaud,
                                 [&](CMainFrame &frame, const QString &lang) { return Pictures(frame, folder, lang); });
}
