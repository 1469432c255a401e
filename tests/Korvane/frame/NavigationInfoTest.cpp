// The navigation trees: the function tree's pages and the parameter-group tree's keys and
// look-ups.
#include "NavigationInfo.h"

#include <gtest/gtest.h>

namespace {

// Every built page but the home page (whose shortcuts are the toolbar's) has its way in.
TEST(FunctionTree, FourGroupsReachEveryBuiltPage)
{
    // A fresh tree has no groups. BuildFunctionTree fills m_groups with four captioned groups of
    // NavItems, and each item's m_nId is a page id.
    CNavigationInfo tree;
    tree.BuildFunctionTree();
    ASSERT_EQ(tree.m_groups.size(), 4u);
    EXPECT_EQ(tree.m_groups[0].m_strCaption, QStringLiteral("系统状态"));
    EXPECT_EQ(tree.m_groups[2].m_strCaption, QStringLiteral("DI/DO"));
    // The ids are gathered group by group and then item by item, so the expected vector checks
    // both which pages are reachable and their display order across the whole tree.
    std::vector<int> ids;
    for (const NavGroup &g : tree.m_groups)
        for (const NavItem &item : g.m_items)
            ids.push_back(item.m_nId);
    // Fourteen ids with no repeats, so each built page appears exactly once across the four
    // groups.
    EXPECT_EQ(ids, (std::vector<int>{6, 11, 13, 2, 4, 5, 12, 7, 17, 8, 10, 9, 15, 16}));
    EXPECT_EQ(tree.m_groups[1].m_items[0].m_strCaption, QStringLiteral("试运转(JOG)"));
    EXPECT_EQ(tree.m_groups[1].m_items[4].m_strCaption, QStringLiteral("安装向导"));
    EXPECT_EQ(tree.m_groups[3].m_strCaption, QStringLiteral("控制环路"));
    // Building again replaces the groups instead of adding to them.
    tree.BuildFunctionTree();
    EXPECT_EQ(tree.m_groups.size(), 4u);
    // The function tree leaves m_targets empty. The group tree below fills it with as many targets
    // as it has groups.
    EXPECT_TRUE(tree.m_targets.empty());
}

// Flattens one group's item ids in display order, so a group can be compared as a single vector.
std::vector<int> Keys(const NavGroup &g)
{
    std::vector<int> keys;
    for (const NavItem &item : g.m_items)
        keys.push_back(item.m_nId);
    return keys;
}

TEST(GroupTree, KeysRunOverTheWholeTreeInDisplayOrder)
{
    // The first two cases share these two system groups; the third passes none.
    const std::vector<SystemGroupName> system = {{"P00", "基本设置"}, {"P01", "控制参数"}};
    const struct
    {
        const char *name;
        QStringList custom;
        std::vector<SystemGroupName> system;
        // Expected ids per group. Keys run consecutively from 1 over the whole tree: the custom
        // group holds an "all" entry plus one per custom name, then the system group an "all"
        // entry plus one per system group. With three custom names this gives 1..4 and then 5..7.
        std::vector<std::vector<int>> keys;
    } cases[] = {
        {"no custom groups", {}, system, {{1}, {2, 3, 4}}},
        {"three custom groups", {"A", "B", "C"}, system, {{1, 2, 3, 4}, {5, 6, 7}}},
        {"no system groups", {"A"}, {}, {{1, 2}}},
    };
    for (const auto &c : cases) {
        CNavigationInfo tree;
        tree.BuildGroupTree(c.custom, c.system);
        // The custom group comes first even with no custom names (just key 1). With no system
        // groups the second group is left out, giving a single group.
        ASSERT_EQ(tree.m_groups.size(), c.keys.size()) << c.name;
        for (size_t g = 0; g < c.keys.size(); ++g)
            EXPECT_EQ(Keys(tree.m_groups[g]), c.keys[g]) << c.name << " group " << g;
        EXPECT_EQ(tree.m_groups[0].m_strCaption, QStringLiteral("自定义")) << c.name;
        // In each case m_targets holds one entry per group built.
        EXPECT_EQ(tree.m_targets.size(), c.keys.size()) << c.name;
    }
}

TEST(GroupTree, EntriesSayWhatThePageShows)
{
    CNavigationInfo tree;
    // The keys come out as 1 for the custom "all" entry, 2 for Mine, 3 for the system "all" entry
    // and 4 for P02.
    tree.BuildGroupTree({"Mine"}, {{"P02", "增益"}});
    ASSERT_EQ(tree.m_groups.size(), 2u);
    EXPECT_EQ(tree.m_groups[1].m_strCaption, QStringLiteral("系统"));
    // Item 0 of each group is its "all" entry. System items are captioned as the code, "组 ", then
    // the name.
    EXPECT_EQ(tree.m_groups[1].m_items[1].m_strCaption, QStringLiteral("P02组 增益"));

    const struct
    {
        int key;
        const char *caption;
        const char *group;
        // The flags are compared as ints. index is the entry's position inside its group, so each
        // "all" entry has index 0.
        int all, custom, system, index;
    } cases[] = {
        {1, "所有参数", "", 1, 1, 0, 0},
        {2, "Mine", "Mine", 0, 1, 0, 1},
        {3, "所有参数", "", 1, 0, 1, 0},
        {4, "P02组 增益", "P02", 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        const NavigationTarget t = tree.FindTargetByKey(c.key);
        EXPECT_EQ(t.m_strCaption, QString::fromUtf8(c.caption)) << c.key;
        // Every group-tree key resolves to target id 1. A miss resolves to -1, as the next test
        // shows.
        EXPECT_EQ(t.m_nTargetId, 1) << c.key;
        EXPECT_EQ(t.m_strGroup, QString::fromUtf8(c.group)) << c.key;
        EXPECT_EQ(t.m_bAll, c.all) << c.key;
        EXPECT_EQ(t.m_bCustom, c.custom) << c.key;
        EXPECT_EQ(t.m_bSystem, c.system) << c.key;
        EXPECT_EQ(t.m_nIndex, c.index) << c.key;
    }
}

TEST(GroupTree, LookupsMissAndDuplicates)
{
    CNavigationInfo tree;
    // Two custom groups of one name, and a custom group named like a system group code.
    tree.BuildGroupTree({"Twin", "Twin", "P00"}, {{"P00", "基本"}});
    // Negative, zero and past-the-end keys all give a default target: id -1, empty caption, and
    // flags and index all zero.
    for (int key : {-1, 0, 99}) {
        const NavigationTarget t = tree.FindTargetByKey(key);
        EXPECT_EQ(t.m_nTargetId, -1) << key;
        EXPECT_TRUE(t.m_strCaption.isEmpty()) << key;
        EXPECT_EQ(t.m_bAll + t.m_bCustom + t.m_bSystem + t.m_nIndex, 0) << key;
    }
    // With two custom entries of one name, the first one (index 1) is found.
    EXPECT_EQ(tree.FindCustomTarget("Twin").m_nIndex, 1);
    EXPECT_EQ(tree.FindCustomTarget("P00").m_bCustom, 1);
    // The custom look-up only sees custom entries, so it finds the custom P00 at index 3 even
    // though a system group has that code.
    EXPECT_EQ(tree.FindCustomTarget("P00").m_nIndex, 3);
    EXPECT_EQ(tree.FindSystemTarget("P00").m_bSystem, 1);
    EXPECT_EQ(tree.FindSystemTarget("P00").m_bCustom, 0);
    EXPECT_EQ(tree.FindSystemTarget("Twin").m_nTargetId, -1);
    EXPECT_EQ(tree.FindCustomTarget("twin").m_nTargetId, -1);  // exact comparison
    // The "all" entries have an empty group: neither look-up finds them by an empty name
    // through the other kind.
    EXPECT_EQ(tree.FindCustomTarget(QString()).m_bAll, 1);
    // An empty name matches the "all" entry of the kind searched, because that entry's group
    // string is empty.
    EXPECT_EQ(tree.FindCustomTarget(QString()).m_bCustom, 1);
    EXPECT_EQ(tree.FindSystemTarget(QString()).m_bSystem, 1);
}

TEST(GroupTree, ProcessWideTreesAreBuiltOnceUnlessRebuilt)
{
    CNavigationInfo *functions = GetFunctionTree(false);
    ASSERT_NE(functions, nullptr);
    // Removing a group from the shared tree shows that a later call with false hands back the same
    // changed object rather than building a new one.
    functions->m_groups.pop_back();
    EXPECT_EQ(GetFunctionTree(false)->m_groups.size(), 3u);
    // Passing true rebuilds in place, restoring all four groups.
    EXPECT_EQ(GetFunctionTree(true)->m_groups.size(), 4u);
    EXPECT_EQ(GetFunctionTree(false), functions);
    DeleteNavigationTrees();
}

}
