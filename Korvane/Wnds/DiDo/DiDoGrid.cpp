#include "Wnds/DiDo/DiDoGrid.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/DiDo/DiDoItem.h"
#include "controls/MiniGridCtrl.h"
#include "controls/MyProgressCtrl.h"
#include "platform/ColorRef.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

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

// A choice cell keeps the value of each option it offers and what it was given, so that only what
// the user put in counts as his, and his option is known by its value in any language.
class DiDoChoiceItem : public platform::GridItem
{
public:
    DiDoChoiceItem(const std::map<std::int32_t, QString> &options, const QString &shown,
                   std::optional<std::int32_t> given, bool chosen, std::optional<std::int32_t> drive)
        : platform::GridItem(shown), m_strGiven(shown), m_given(given), m_bGivenChosen(chosen), m_drive(drive)
    {
        for (const auto &[value, source] : options) {
            AddOption(TrText(source), false);
            m_values.push_back(value);
        }
    }

    std::optional<std::int32_t> Choice() const
    {
        const QString text = GetValue().toString();
        // Two options may read alike: the one the user picked in the list is his, and the text
        // the cell was given stands for the value it was given.
        if (m_nPicked >= 0 && std::size_t(m_nPicked) < m_values.size() && GetOption(m_nPicked) == text) {
            const std::int32_t picked = m_values[std::size_t(m_nPicked)];
            // Picking what the drive holds changes nothing; while the drive's value is unknown
            // (the page shows the project's), every pick is a choice.
            if (!m_bGivenChosen && m_given == picked && m_drive)
                return std::nullopt;
            return picked;
        }
        if (text == m_strGiven)
            return m_bGivenChosen ? m_given : std::nullopt;
        const int at = int(m_options.indexOf(text));
        if (at < 0 || std::size_t(at) >= m_values.size())
            return std::nullopt;
        return m_values[std::size_t(at)];
    }
    bool ShowsChoice() const
    {
        const std::optional<std::int32_t> choice = Choice();
        // A text that names no option leaves the user's choice as it was.
        if (!choice)
            return m_bGivenChosen;
        return !(m_drive && *m_drive == *choice);
    }

    QWidget *CreateInPlaceEdit(QWidget *parent) override
    {
        QWidget *editor = platform::GridItem::CreateInPlaceEdit(parent);
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            QObject::connect(combo, &QComboBox::activated, combo, [this](int i) { m_nPicked = i; });
            if (QLineEdit *typed = combo->lineEdit())
                QObject::connect(typed, &QLineEdit::textEdited, combo, [this] { m_nPicked = -1; });
        }
        return editor;
    }
    COLORREF OnFillBackground(QPainter &p, const QRect &rect, const platform::GridPaintInfo &info) override
    {
        const COLORREF text = platform::GridItem::OnFillBackground(p, rect, info);
        if (info.selected || !ShowsChoice())
            return text;
        p.fillRect(rect, platform::ColorFromRef(kUnsentChoiceBack));
        return RGB(0, 0, 0);
    }

private:
    std::vector<std::int32_t> m_values;  // of each option, in the list's order
    QString m_strGiven;
    std::optional<std::int32_t> m_given;  // the value m_strGiven names; none when blank
    bool m_bGivenChosen = false;
    std::optional<std::int32_t> m_drive;
    int m_nPicked = -1;
};

}

platform::GridItem *MakeDiDoChoice(const std::map<std::int32_t, QString> &options, std::int32_t value, bool known,
                                   bool chosen, std::optional<std::int32_t> drive)
{
    const bool shown = chosen || DiDoValueShown(known);
    const QString text = shown ? DiDoOptionText(options, value) : QString();
    return new DiDoChoiceItem(options, text, text.isEmpty() ? std::nullopt : std::optional<std::int32_t>(value),
                              chosen, drive);
}

std::optional<std::int32_t> DiDoCellChoice(const platform::GridItem *cell)
{
    const auto *choice = dynamic_cast<const DiDoChoiceItem *>(cell);
    return choice ? choice->Choice() : std::nullopt;
}

bool DiDoCellShowsChoice(const platform::GridItem *cell)
{
    const auto *choice = dynamic_cast<const DiDoChoiceItem *>(cell);
    return choice && choice->ShowsChoice();
}
