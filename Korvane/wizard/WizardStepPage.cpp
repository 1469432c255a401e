/*
 * Builds the shared frame of the wizard's step pages: a title, a stack of sub-step panels, and the
 * previous, next and apply buttons. Free helpers create controls that carry their ids inside a
 * step's layout. Subclasses add panels with AddStep and may override the navigation hooks;
 * ShowStepControls shows only the current panel and chooses which buttons appear. OnApply hands
 * the page's entries to the parent when it is an IRecipeSink, then sends UM_WIZARD_NEXT_PAGE to
 * the parent when it is a message target.
 */
#include "wizard/WizardStepPage.h"

#include "wizard/WizardPictures.h"
#include "wizard/WizardRecipe.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/InputRules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QShowEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgSetUpFont::CDlgSetUpFont()
{
    m_fontTitle.setStyleHint(QFont::SansSerif);
    m_fontTitle.setFamilies({QStringLiteral("futura"), QStringLiteral("Sans Serif")});
    // Pixel size rather than point size, so the title is 20 pixels high.
    m_fontTitle.setPixelSize(20);
    m_fontTitle.setWeight(QFont::Bold);
}

CWizardStepPage::CWizardStepPage(int nIDTemplate, int groupIndex, const QString &title, int applyId, QWidget *pParent)
    : CDialogExMid(nIDTemplate, pParent), m_nGroupIndex(groupIndex)
{
    auto *outer = new QVBoxLayout(this);
    m_pTitle = new QLabel(title, this);
    platform::SetCtrlId(m_pTitle, IDC_TITLE);
    outer->addWidget(m_pTitle);
    m_pStepsLayout = new QVBoxLayout;
    // Stretch 1 gives the extra height to the step panels and keeps the buttons at the bottom.
    outer->addLayout(m_pStepsLayout, 1);
    auto *buttons = new QHBoxLayout;
    // The stretch pushes the three buttons to the right edge.
    buttons->addStretch(1);
    m_btnPrev = new QPushButton(QStringLiteral("< 上一步"), this);
    platform::SetCtrlId(m_btnPrev, IDC_PREV);
    m_btnNext = new QPushButton(QStringLiteral("下一步 >"), this);
    platform::SetCtrlId(m_btnNext, IDC_NEXT);
    m_btnApply = new QPushButton(QStringLiteral("应用"), this);
    // Each page's apply button gets the id passed in, while previous and next share fixed ids.
    platform::SetCtrlId(m_btnApply, applyId);
    // Next turns into apply under the pointer, and apply writes the drive.
    for (QPushButton *b : {m_btnPrev, m_btnNext, m_btnApply})
        platform::MarkMotionToggle(b);
    buttons->addWidget(m_btnPrev);
    buttons->addWidget(m_btnNext);
    buttons->addWidget(m_btnApply);
    outer->addLayout(buttons);
    connect(m_btnPrev, &QPushButton::clicked, this, [this] { OnPrevStep(); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { OnNextStep(); });
    // The lambda calls OnApply virtually, so a page's override runs.
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
}

QWidget *CWizardStepPage::AddStep()
{
    auto *panel = new QWidget(this);
    // The panel gets its own layout here, because the control helpers add to step->layout() or
    // parent->layout(); the panel's index in m_steps is its step number.
    new QVBoxLayout(panel);
    m_pStepsLayout->addWidget(panel);
    m_steps.push_back(panel);
    return panel;
}

bool CWizardStepPage::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    RedrawWizardImages(this);
    return ok;
}

bool CWizardStepPage::OnInitDialog()
{
    // This runs after the subclass has added its steps. With no step at all, no panel shows,
    // previous and next are hidden and only apply appears.
    CDialogExMid::OnInitDialog();
    m_pTitle->setFont(m_fontTitle);
    ShowStepControls();
    return true;
}

void CWizardStepPage::OnPrevStep()
{
    // By default the step is clamped: previous at step 0 stays at 0.
    m_nStep = PrevStep(m_nStep);
    ShowStepControls();
}

void CWizardStepPage::OnNextStep()
{
    // Next at the last step stays on the last step.
    m_nStep = NextStep(m_nStep);
    ShowStepControls();
}

void CWizardStepPage::ShowStepControls()
{
    // With three steps at step 1, previous is shown and enabled, next is shown and apply is
    // hidden; at step 2, next hides and apply appears. A one-step page shows only apply.
    const bool subSteps = StepCount() > 1;
    // Taken before the change and relative to this page, so the comparison also works while the
    // page itself is hidden.
    const bool applyWas = m_btnApply->isVisibleTo(this);
    const bool nextWas = m_btnNext->isVisibleTo(this);
    for (int i = 0; i < StepCount(); ++i)
        m_steps[size_t(i)]->setVisible(i == m_nStep);
    m_btnPrev->setVisible(subSteps);
    m_btnNext->setVisible(subSteps && m_nStep != LastStep());
    m_btnPrev->setEnabled(m_nStep != 0);
    m_btnApply->setVisible(!subSteps || m_nStep == LastStep());
    // A button that has just taken another's place takes none of the presses aimed at that one:
    // "应用" where "下一步 >" was, and the reverse.
    if (m_btnApply->isVisibleTo(this) && !applyWas)
        platform::HoldOffClicks(m_btnApply);
    if (m_btnNext->isVisibleTo(this) && !nextWas)
        platform::HoldOffClicks(m_btnNext);
    // Subclasses react here after the panels and buttons have been updated.
    OnStepChanged();
}

void CWizardStepPage::showEvent(QShowEvent *e)
{
    CDialogExMid::showEvent(e);
    // A page that comes up in the wizard puts its buttons where the last page's were.
    if (!e->spontaneous())
        for (QPushButton *b : {m_btnPrev, m_btnNext, m_btnApply})
            platform::HoldOffClicks(b);
}

IRecipeSink *CWizardStepPage::Sink() const
{
    // Null when the parent is no IRecipeSink; OnApply then stores nothing but may still ask for
    // the next page.
    return dynamic_cast<IRecipeSink *>(parentWidget());
}

void CWizardStepPage::OnApply()
{
    IRecipeSink *sink = Sink();
    if (StoresEntries() && sink) {
        // The fixed group name, not the translated title, so the recipe fills in any language.
        const QString group = WizardGroupNames()[size_t(m_nGroupIndex)];
        // Clearing first drops entries from an earlier apply that Entries() no longer returns, and
        // restarts the numbering so the grid follows Entries()' order.
        sink->RemoveRecipeEntries(group);
        for (const wizard::StepEntry &e : Entries())
            sink->AddRecipeEntry(group, e.code, e.text, e.value);
    }
    // Sent whether or not anything was stored.
    if (auto *target = dynamic_cast<platform::MessageTarget *>(parentWidget()))
        platform::SendMessage(platform::WindowRef(target), UM_WIZARD_NEXT_PAGE, 0, 0);
}

QLabel *MakeWizardPicture(QWidget *parent, int ctrlId, int image)
{
    auto *label = new QLabel(parent);
    platform::SetCtrlId(label, ctrlId);
    SetWizardImage(label, image);
    return label;
}

QGroupBox *WizardGroupBox(QWidget *step, int id, const QString &caption)
{
    auto *box = new QGroupBox(caption, step);
    platform::SetCtrlId(box, id);
    new QVBoxLayout(box);
    step->layout()->addWidget(box);
    return box;
}

QRadioButton *WizardRadio(QWidget *box, QButtonGroup *group, int id, const QString &caption)
{
    auto *r = new QRadioButton(caption, box);
    platform::SetCtrlId(r, id);
    box->layout()->addWidget(r);
    if (group)
        group->addButton(r);
    return r;
}

QLabel *WizardLabel(QWidget *parent, int id, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    platform::SetCtrlId(label, id);
    // The label joins the parent's layout only if the parent has one; otherwise the caller places
    // it.
    if (parent->layout())
        parent->layout()->addWidget(label);
    return label;
}

QComboBox *WizardCombo(QWidget *parent, int id, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    platform::SetCtrlId(combo, id);
    combo->addItems(items);
    // For an empty list, -1 leaves no item selected.
    combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    if (parent->layout())
        parent->layout()->addWidget(combo);
    return combo;
}

wizard::Choice ChosenRadio(QRadioButton *const *buttons, int n)
{
    // buttons must point to n valid buttons; the first checked one wins.
    for (int i = 0; i < n; ++i)
        if (buttons[i]->isChecked())
            return {i, buttons[i]->text()};
    return {};
}

#include "moc_WizardStepPage.cpp"
