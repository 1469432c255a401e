#include "Wnds/DiDo/DiDoGrid.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/DiDo/DiDoItem.h"
#include "controls/MiniGridCtrl.h"
#include "controls/MyProgressCtrl.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <algorithm>

CMiniGridCtrl *MakeDiDoGrid(QWidget *page, int id, const QString &langSection, const std::vector<DiDoColumn> &columns)
{
    auto *grid = new CMiniGridCtrl(page);
    platform::SetCtrlId(grid, id);
    for (int c = 0; c < int(columns.size()); ++c) {
        const DiDoColumn &col = columns[std::size_t(c)];
        grid->InsertColumn(c, TrSection(langSection, QString::fromUtf8(col.caption)), col.width);
        grid->SetColumnAlign(c, Qt::AlignCenter);
        grid->SetHeaderAlign(c, Qt::AlignCenter);
    }
    grid->show();
    return grid;
}

CMyProgressCtrl *MakeDiDoProgress(QWidget *page)
{
    auto *progress = new CMyProgressCtrl(page);
    platform::SetCtrlId(progress, 255);
    progress->hide();
    return progress;
}

void WarnWhenOffline(QWidget *page)
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected)
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_DlgSoftWarning_1")), QString(), MB_OK, page);
}

int DiDoLineOfRow(const std::vector<int> &map, int row)
{
    return row >= 0 && std::size_t(row) < map.size() ? map[std::size_t(row)] : -1;
}

void FillDiDoGrid(CMiniGridCtrl *grid, const std::vector<CDiDoItem> &lines, int cells, int lacking,
                  std::vector<int> &rowLine,
                  const std::function<void(platform::GridRow *, int line, const CDiDoItem &)> &fill)
{
    grid->setUpdatesEnabled(false);
    grid->RemoveAll();
    rowLine.clear();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const CDiDoItem &item = lines[k];
        if (item.nModeValue == -1 || int(k) == lacking)
            continue;
        platform::GridRow *row = grid->CreateRow(cells);
        fill(row, int(k), item);
        grid->AddRow(row, false);
        rowLine.push_back(int(k));
    }
    // A column is as wide as its longest option in the language in use, so that a choice never
    // shows cut.
    for (int c = 0; c < grid->GetColumnCount(); ++c)
        grid->SetColumnWidth(c, std::max(grid->GetColumnWidth(c), grid->ColumnWidthShowingCells(c)));
    grid->setUpdatesEnabled(true);
    grid->AdjustLayout();
}

namespace {

// A choice cell remembers what it was given, so that only what the user put in counts as his.
class DiDoChoiceItem : public platform::GridItem
{
public:
    explicit DiDoChoiceItem(const QString &shown) : platform::GridItem(shown), m_strShown(shown) {}
    const QString &Shown() const { return m_strShown; }

private:
    QString m_strShown;
};

}

platform::GridItem *MakeDiDoChoice(const std::map<std::int32_t, QString> &options, std::int32_t value, bool known)
{
    auto *choice = new DiDoChoiceItem(DiDoValueShown(known) ? DiDoOptionText(options, value) : QString());
    for (const QString &text : DiDoOptionList(options))
        choice->AddOption(text);
    return choice;
}

QString DiDoChoiceMade(const platform::GridItem *cell)
{
    const auto *choice = dynamic_cast<const DiDoChoiceItem *>(cell);
    if (!choice)
        return QString();
    const QString text = choice->GetValue().toString();
    return text == choice->Shown() ? QString() : text;
}
