// The custom group editor and the group chooser: the lists they change, the names they refuse,
// and members of another drive's table that an edit keeps.
#include "Korvane/SYSPARAM/SysParamFixture.h"

#include "DlgUserParamSet.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/Params/DlgParamAddToUser.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Each test gets its own CSysParam over the fixture's database, installed as the global that the
// dialogs read, with three custom groups and four group-code pairs to edit.
class DlgUserParamSetTest : public SysParamFixture
{
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        ASSERT_TRUE(m_sys->Init());
        SetSysParam(m_sys.get());
        // Groups "A", "B0" and "C", in this order; the tests expect new groups to be appended
        // after them and renamed ones to keep their place.
        m_sys->m_arrGroupsUser = {CGroupsUser{"A"}, CGroupsUser{"B0"}, CGroupsUser{"C"}};
        // "PFFFF" is a code the rename test expects to land in m_lstUnknownCodes, not in the
        // editable list; the pairs of "A" are deliberately split around the one of "C".
        m_sys->m_arrParamUser = {{"A", "P0608"}, {"C", "P0200"}, {"A", "PFFFF"}, {"A", "P0609"}};
        // Clears whatever the set-up recorded, so Alerts() holds only what the test's own dialog
        // raises.
        m_ui->ClearCalls();
    }
    void TearDown() override
    {
        // The global is cleared before m_sys is destroyed, so nothing is left pointing at a
        // deleted CSysParam.
        SetSysParam(nullptr);
        m_sys.reset();
        SysParamFixture::TearDown();
    }
    template <typename Dlg>
    int Run(Dlg &dlg, const std::function<void(Dlg &)> &act)
    {
        QTimer::singleShot(0, &dlg, [&dlg, act] {
            act(dlg);
            if (dlg.isVisible())
                dlg.EndDialog(IDCANCEL);
        });
        return dlg.DoModal();
    }
    QStringList Alerts() const
    {
        // The texts of every desktop alert recorded since the last ClearCalls.
        return m_ui->Texts(platform::ScriptedUiServices::Kind::DesktopAlert);
    }
    QStringList Names() const
    {
        // Group names in stored order, so a test can check where a group was placed.
        QStringList n;
        for (const CGroupsUser &g : m_sys->m_arrGroupsUser)
            n << g.sGroupName;
        return n;
    }
    QStringList Pairs() const
    {
        // "group:code" strings in stored order, so a test can check both membership and position.
        QStringList p;
        for (const CParamUser &u : m_sys->m_arrParamUser)
            p << u.sGroupName + ':' + u.sNum;
        return p;
    }
    static QStringList Codes(const QTreeWidget *list)
    {
        QStringList c;
        // Column 1 of each top-level row holds the parameter code.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            c << list->topLevelItem(i)->text(1);
        return c;
    }
    // Selects the group rows whose column 1 is one of `groupNos`; the word "root" also selects
    // every row whose column 2 reads "1".
    static void SelectGroups(CDlgUserParamSet &d, const QStringList &groupNos)
    {
        d.m_treeGroups->clearSelection();
        for (QTreeWidgetItemIterator it(d.m_treeGroups); *it; ++it)
            if (groupNos.contains((*it)->text(1)) || (groupNos.contains("root") && (*it)->text(2) == "1"))
                (*it)->setSelected(true);
    }
    static void SelectCodes(QTreeWidget *list, const QStringList &codes)
    {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (codes.contains(list->topLevelItem(i)->text(1)))
                list->topLevelItem(i)->setSelected(true);
    }

    std::unique_ptr<CSysParam> m_sys;
};

TEST_F(DlgUserParamSetTest, NewGroupGetsTheChosenParametersOnce)
{
    CDlgUserParamSet dlg;
    dlg.SetGroup(FALSE, QString());
    EXPECT_EQ(Run<CDlgUserParamSet>(dlg,
                                    [](CDlgUserParamSet &d) {
                                        // The root and a group together offer every parameter once.
                                        SelectGroups(d, {"root", "P06"});
                                        const int all = d.m_listAvailable->topLevelItemCount();
                                        EXPECT_GT(all, 20);
                                        // removeDuplicates returns how many it removed, so 0 means
                                        // no code is offered twice.
                                        EXPECT_EQ(Codes(d.m_listAvailable).removeDuplicates(), 0);
                                        SelectGroups(d, {"P06"});
                                        EXPECT_LT(d.m_listAvailable->topLevelItemCount(), all);
                                        SelectCodes(d.m_listAvailable, {"P0608", "P0609"});
                                        d.OnAdd();
                                        // Both codes are already in the group, so the second add
                                        // leaves the count at 2.
                                        d.OnAdd();  // already there: nothing
                                        // Adds the available row holding P0608 the way a double
                                        // click does; the count must still be 2 afterwards.
                                        d.AddAvailableRow(int(Codes(d.m_listAvailable).indexOf("P0608")));  // a double click
                                        EXPECT_EQ(Codes(d.m_listGroup).size(), 2);
                                        SelectCodes(d.m_listGroup, {"P0609"});
                                        d.OnRemove();
                                        EXPECT_EQ(Codes(d.m_listGroup), QStringList{"P0608"});
                                        d.m_editGroupName->setText(QString::fromUtf8("新组"));
                                        // The group starts empty and unnamed, so OnOK creates it
                                        // from the typed name and the list as it now stands.
                                        d.OnOK();
                                    }),
              IDOK);
    // The new group is appended after the existing three.
    EXPECT_EQ(Names(), (QStringList{"A", "B0", "C", QString::fromUtf8("新组")}));
    EXPECT_EQ(Pairs().last(), QString::fromUtf8("新组:P0608"));
    // m_strSavedName holds the name under which OnOK stored the group.
    EXPECT_EQ(dlg.m_strSavedName, QString::fromUtf8("新组"));
}

TEST_F(DlgUserParamSetTest, RefusedNamesChangeNothing)
{
    const QStringList names = Names();
    const QStringList pairs = Pairs();
    const struct {
        BOOL edit;
        const char *group;
        const char *typed;
        const char *alert;
    } cases[] = {
        {FALSE, "", "", "分组名不能为空，请填写"},
        {FALSE, "", "所有参数", "分组名[所有参数]已存在，请修改"},
        {FALSE, "", "C", "分组名[C]已存在，请修改"},
        {TRUE, "A", "C", "分组名[C]已存在，请修改"},
        {TRUE, "A", "所有参数", "分组名[所有参数]已存在，请修改"},
    };
    for (const auto &c : cases) {
        m_ui->ClearCalls();
        CDlgUserParamSet dlg;
        dlg.SetGroup(c.edit, QString::fromUtf8(c.group));
        EXPECT_EQ(Run<CDlgUserParamSet>(dlg,
                                        [&](CDlgUserParamSet &d) {
                                            d.m_editGroupName->setText(QString::fromUtf8(c.typed));
                                            d.OnOK();
                                            // A refused name keeps the dialog open, so Run cancels
                                            // it; each case must raise exactly one alert and leave
                                            // both lists untouched.
                                            EXPECT_TRUE(d.isVisible());
                                        }),
                  IDCANCEL)
            << c.typed;
        EXPECT_EQ(Alerts(), QStringList{QString::fromUtf8(c.alert)}) << c.typed;
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(Pairs(), pairs);
    }
}

TEST_F(DlgUserParamSetTest, RenameKeepsThePlaceAndTheMembersTheDriveLacks)
{
    CDlgUserParamSet dlg;
    dlg.SetGroup(TRUE, QStringLiteral("A"));
    // The unknown code is not listed, the known ones are, in order.
    EXPECT_EQ(dlg.m_lstGroup.size(), 2);
    EXPECT_EQ(dlg.m_lstUnknownCodes, QStringList{"PFFFF"});
    EXPECT_EQ(Run<CDlgUserParamSet>(dlg,
                                    [](CDlgUserParamSet &d) {
                                        EXPECT_EQ(d.m_editGroupName->text(), QStringLiteral("A"));
                                        EXPECT_EQ(Codes(d.m_listGroup), (QStringList{"P0608", "P0609"}));
                                        d.m_editGroupName->setText(QStringLiteral("B"));
                                        d.OnOK();
                                    }),
              IDOK);
    EXPECT_EQ(Names(), (QStringList{"B", "B0", "C"}));
    // After the rename, A's pairs no longer sit where they did: the listed codes come after
    // C:P0200 in list order, followed by the unknown code.
    EXPECT_EQ(Pairs(), (QStringList{"C:P0200", "B:P0608", "B:P0609", "B:PFFFF"}));
}

TEST_F(DlgUserParamSetTest, FixedNameGroupIsCreatedOnItsFirstSaveAndCancelKeepsAll)
{
    {
        CDlgUserParamSet cancelled;
        cancelled.SetGroup(TRUE, QStringLiteral("A"));
        Run<CDlgUserParamSet>(cancelled, [](CDlgUserParamSet &d) {
            SelectCodes(d.m_listGroup, {"P0608"});
            d.OnRemove();
        });
        // A cancelled edit changes nothing: all four pairs remain.
        EXPECT_EQ(Pairs().size(), 4);
    }
    const QString scope = QString::fromUtf8("示波器参数");
    CDlgUserParamSet dlg;
    // Set before SetGroup, so that the name field comes up read-only.
    dlg.m_bNameEditable = 0;
    // No group with this name exists yet; the first OK creates it at the end of the lists.
    dlg.SetGroup(TRUE, scope);
    EXPECT_EQ(Run<CDlgUserParamSet>(dlg,
                                    [](CDlgUserParamSet &d) {
                                        EXPECT_TRUE(d.m_editGroupName->isReadOnly());
                                        SelectGroups(d, {"P06"});
                                        SelectCodes(d.m_listAvailable, {"P0608"});
                                        d.OnAdd();
                                        d.OnOK();
                                    }),
              IDOK);
    EXPECT_EQ(Names().last(), scope);
    EXPECT_EQ(Pairs().last(), scope + ":P0608");
}

TEST_F(DlgUserParamSetTest, ChooserNeedsAGroup)
{
    {
        CDlgParamAddToUser dlg;
        EXPECT_EQ(Run<CDlgParamAddToUser>(dlg,
                                          [](CDlgParamAddToUser &d) {
                                              EXPECT_EQ(d.m_listGroups->count(), 3);
                                              // The chooser lists the three groups with the first
                                              // row current.
                                              EXPECT_EQ(d.m_listGroups->currentRow(), 0);
                                              d.m_listGroups->setCurrentRow(2);
                                              d.OnOK();
                                          }),
                  IDOK);
        // m_strGroupName is the name of the row that was current at OK.
        EXPECT_EQ(dlg.m_strGroupName, QStringLiteral("C"));
    }
    m_sys->m_arrGroupsUser.clear();
    CDlgParamAddToUser empty;
    // With no groups, OK raises an alert and keeps the dialog open, so Run cancels it.
    EXPECT_EQ(Run<CDlgParamAddToUser>(empty, [](CDlgParamAddToUser &d) { d.OnOK(); }), IDCANCEL);
    EXPECT_EQ(Alerts(), QStringList{QString::fromUtf8("请选择一个自定义分组！")});
}

}
