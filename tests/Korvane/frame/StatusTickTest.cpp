// The status tick without a drive: which polls a tick makes, and what a poll's snapshot shows.
#include "StatusTick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the drive link given to RunStatusPoll. Each field sets what one IStatusLink query
// answers, and the counters record which calls a poll made.
class FakeLink : public IStatusLink
{
public:
    bool IsPortOpen() const override { return portOpen; }
    bool IsDriveSampling() const override { return sampling; }
    bool IsConnected() const override { return connected; }
    // Each call counts as a poll. It marks the link connected exactly when the drive answers, but
    // reports success only if the state is also readable, so a drive that answers with an
    // unreadable state is connected yet fails the poll.
    bool PollConnection() override
    {
        ++polls;
        connected = answers;
        return answers && stateReadable;
    }
    bool IsSlow() const override { return late; }
    int DriveStatus() const override { return status; }
    // Counts reads so tests can check that the alarm text is fetched only when due. The text
    // itself is fixed.
    QString AlarmText() override
    {
        ++alarmReads;
        return QStringLiteral("Er12.3");
    }
    QString DriveModel() const override { return model; }
    QString DriveSerial() const override { return serial; }
    // Only counts the call; nothing it returns reaches the poll.
    void ReadRunState() override { ++runStateReads; }

    bool portOpen = true;
    bool sampling = false;
    // Starts false, as on a link never answered. Cases set it to true for a link already up.
    bool connected = false;
    bool answers = true;
    bool stateReadable = true;
    bool late = false;  // the drive's answers come after their windows
    // ComputeStatusView shows state 0 as "nrd", 1 as "rdy", 2 as "run" and 3 as the alarm text.
    int status = 1;
    QString model = QStringLiteral("DRV1");
    QString serial = QStringLiteral("12345600789abc");
    int polls = 0;
    int alarmReads = 0;
    int runStateReads = 0;
};

TEST(StatusPoll, PollsPerTick)
{
    const struct
    {
        const char *name;
        bool portOpen, sampling, connectedBefore, answers;
        // polls is how many PollConnection calls one RunStatusPoll makes. For example, an open
        // port, no capture and an answering drive give 2 polls and online. A silent drive stops
        // after 1. A closed port makes none.
        int polls;
        bool online;
    } cases[] = {
        {"no port", false, false, false, true, 0, false},
        {"new link", true, false, false, true, 2, true},
        {"link up", true, false, true, true, 2, true},
        {"silent drive", true, false, true, false, 1, false},
        {"never answered", true, false, false, false, 1, false},
        // While a capture streams only the second poll runs, and only on a live link.
        {"sampling, link up", true, true, true, true, 1, true},
        {"sampling, link down", true, true, false, true, 0, false},
    };
    for (const auto &c : cases) {
        FakeLink link;
        link.portOpen = c.portOpen;
        link.sampling = c.sampling;
        link.connected = c.connectedBefore;
        link.answers = c.answers;
        // An empty request asks for no run-state read.
        const StatusPollResult r = RunStatusPoll(link, {});
        EXPECT_EQ(link.polls, c.polls) << c.name;
        EXPECT_EQ(r.online, c.online) << c.name;
        // In every case the result's portOpen copies the link's port state.
        EXPECT_EQ(r.portOpen, c.portOpen) << c.name;
    }
}

// A drive whose answers come late is online like one that answers in time, and is told slow;
// a silent one is offline and not slow.
TEST(StatusPoll, SlowOnlyWhileOnlineOnLateAnswers)
{
    const struct
    {
        const char *name;
        bool answers, late, sampling;
        // Lateness makes a drive slow only while it is online; the silent case sets late but is
        // neither online nor slow.
        bool online, slow;
    } cases[] = {
        {"in time", true, false, false, true, false},
        {"late", true, true, false, true, true},
        {"late, while a capture streams", true, true, true, true, true},
        {"silent", false, true, false, false, false},
    };
    for (const auto &c : cases) {
        FakeLink link;
        // Every case starts connected, so only answering, lateness and capturing vary.
        link.connected = true;
        link.answers = c.answers;
        link.late = c.late;
        link.sampling = c.sampling;
        const StatusPollResult r = RunStatusPoll(link, {});
        EXPECT_EQ(r.online, c.online) << c.name;
        EXPECT_EQ(r.slow, c.slow) << c.name;
    }
}

TEST(StatusPoll, AlarmAndRunStateAreReadOnlyWhenDue)
{
    const struct
    {
        const char *name;
        int status;
        bool stateReadable;
        bool readRunState;
        QString model;
        // The alarm is read once only in state 3 with a readable state. The run state is read once
        // only when requested and the model is known.
        int alarmReads, runStateReads;
    } cases[] = {
        {"alarm", 3, true, false, "DRV1", 1, 0},
        {"ready", 1, true, false, "DRV1", 0, 0},
        {"alarm state not read this tick", 3, false, false, "DRV1", 0, 0},
        {"product check due", 1, true, true, "DRV1", 0, 1},
        {"identity not known yet", 1, true, true, "", 0, 0},
    };
    for (const auto &c : cases) {
        FakeLink link;
        link.status = c.status;
        link.stateReadable = c.stateReadable;
        link.model = c.model;
        StatusPollRequest request;
        request.readRunState = c.readRunState;
        const StatusPollResult r = RunStatusPoll(link, request);
        EXPECT_EQ(link.alarmReads, c.alarmReads) << c.name;
        EXPECT_EQ(link.runStateReads, c.runStateReads) << c.name;
        // identityKnown follows whether the link reports a non-empty model.
        EXPECT_EQ(r.identityKnown, !c.model.isEmpty()) << c.name;
        if (c.alarmReads) {
            EXPECT_EQ(r.alarmText, QStringLiteral("Er12.3")) << c.name;
        }
    }
}

// Builds a poll result as one from a drive would look, with a fixed alarm text, model and serial.
// The identity counts as known exactly when connected.
StatusPollResult Snapshot(bool online, bool connected, int status)
{
    StatusPollResult r;
    r.portOpen = true;
    r.online = online;
    r.connected = connected;
    r.driveStatus = status;
    r.alarmText = QStringLiteral("Er0E.1");
    r.model = QStringLiteral("DRV1");
    r.serial = QStringLiteral("12345600789abc");
    r.identityKnown = connected;
    return r;
}

// Takes the snapshot by value and returns a copy flagged slow.
StatusPollResult Slow(StatusPollResult r)
{
    r.slow = true;
    return r;
}

// The display context: the current product is DRV1 with id 1 and has a record. The look-up maps
// DRV1 to 1, DRV2 to 2 and any other model to -1.
StatusContext Context()
{
    StatusContext c;
    c.currentProductModel = QStringLiteral("DRV1");
    c.currentProductId = 1;
    c.currentProductExists = true;
    c.driveInfoRead = true;  // no product check unless a case wants one
    c.findProductId = [](const QString &model) {
        if (model == QStringLiteral("DRV1"))
            return 1;
        return model == QStringLiteral("DRV2") ? 2 : -1;
    };
    return c;
}

// A port closed after the link was up: no drive, no identity, the display shows "88888".
TEST(StatusPoll, AClosedPortShowsNoDrive)
{
    FakeLink link;
    link.portOpen = false;
    // The link was up but the port is now closed: the result is not connected and the model and
    // serial come back empty.
    link.connected = true;
    const StatusPollResult r = RunStatusPoll(link, {});
    EXPECT_FALSE(r.connected);
    EXPECT_TRUE(r.model.isEmpty());
    EXPECT_TRUE(r.serial.isEmpty());
    const StatusView v = ComputeStatusView(r, Context());
    ASSERT_TRUE(v.toolbar.has_value());
    // toolbar is an optional label and indicator pair. "88888" is the indicator when there is no
    // drive.
    EXPECT_EQ(v.toolbar->second, QStringLiteral("88888"));
    EXPECT_EQ(v.pane2, QStringLiteral("软件发布版本号：1.0.6 "));
}

TEST(StatusView, WhatEachSnapshotShows)
{
    const QString identity = QStringLiteral(" 驱动器型号：  DRV1   SN号：  12345600789abc");
    // A default result: port closed, offline, state 0.
    StatusPollResult noPort;
    const struct
    {
        const char *name;
        StatusPollResult result;
        const char *pane0;
        const char *connect;
        // The connect button's image index: 0 when offline, 5 when online.
        int image;
        // Whether the toolbar pair is set. States 4 and 9 leave it unset, so the toolbar keeps its
        // previous text.
        bool toolbarChanges;
        const char *label;
        const char *indicator;
        // What follows the version in pane2: the identity text when connected, otherwise a single
        // space.
        QString pane2Tail;
    } cases[] = {
        {"no port", noPort, "当前状态: 离线", "连通", 0, true, "DRV1   ", "88888", " "},
        {"not ready", Snapshot(true, true, 0), "当前状态: 在线", "关闭", 5, true, "", "nrd", identity},
        {"ready", Snapshot(true, true, 1), "当前状态: 在线", "关闭", 5, true, "", "rdy", identity},
        {"running", Snapshot(true, true, 2), "当前状态: 在线", "关闭", 5, true, "", "run", identity},
        {"alarm", Snapshot(true, true, 3), "当前状态: 在线", "关闭", 5, true, "", "Er0E.1", identity},
        // Slow: the status bar says so, the rest is as online.
        {"ready, slow", Slow(Snapshot(true, true, 1)), "当前状态: 在线（响应慢）", "关闭", 5, true, "", "rdy", identity},
        // An unknown state leaves label and display as they were.
        {"state 4", Snapshot(true, true, 4), "当前状态: 在线", "关闭", 5, false, "", "", identity},
        {"state 9", Snapshot(true, true, 9), "当前状态: 在线", "关闭", 5, false, "", "", identity},
        // The link word answered but the state did not: no state is shown that was not read.
        {"state unread", Snapshot(false, true, 2), "当前状态: 离线", "连通", 0, true, "DRV1   ", " ", identity},
        {"drive silent", Snapshot(false, false, 1), "当前状态: 离线", "连通", 0, true, "DRV1   ", "88888", " "},
    };
    for (const auto &c : cases) {
        const StatusView v = ComputeStatusView(c.result, Context());
        EXPECT_EQ(v.pane0, QString::fromUtf8(c.pane0)) << c.name;
        // online is true exactly when pane0 contains "在线", including the slow text.
        EXPECT_EQ(v.online, QString::fromUtf8(c.pane0).contains(QStringLiteral("在线"))) << c.name;
        EXPECT_EQ(v.connectText, QString::fromUtf8(c.connect)) << c.name;
        EXPECT_EQ(v.connectImage, c.image) << c.name;
        ASSERT_EQ(v.toolbar.has_value(), c.toolbarChanges) << c.name;
        if (v.toolbar) {
            EXPECT_EQ(v.toolbar->first, QString::fromUtf8(c.label)) << c.name;
            EXPECT_EQ(v.toolbar->second, QString::fromUtf8(c.indicator)) << c.name;
        }
        EXPECT_EQ(v.pane2, QStringLiteral("软件发布版本号：1.0.6") + c.pane2Tail) << c.name;
        // Context sets driveInfoRead, so none of these snapshots triggers a product check.
        EXPECT_FALSE(v.productChecked) << c.name;
    }
    // While a capture holds the poll the bar says that the state shown is the last one read, and
    // why; offline stays offline.
    StatusContext held = Context();
    // While a capture holds the poll, an online state gets the "未刷新" suffix and a tip, whether
    // slow or not.
    held.pollHeld = true;
    for (const StatusPollResult &r : {Snapshot(true, true, 1), Slow(Snapshot(true, true, 2))}) {
        const StatusView v = ComputeStatusView(r, held);
        EXPECT_EQ(v.pane0, QStringLiteral("当前状态: 在线（未刷新）"));
        EXPECT_EQ(v.pane0Tip, QStringLiteral("示波器采样中，驱动器状态暂停刷新，采样停止后恢复。"));
    }
    // Offline ignores the hold: there is no suffix and no tip.
    EXPECT_EQ(ComputeStatusView(noPort, held).pane0, QStringLiteral("当前状态: 离线"));
    EXPECT_TRUE(ComputeStatusView(noPort, held).pane0Tip.isEmpty());
    EXPECT_TRUE(ComputeStatusView(Snapshot(true, true, 1), Context()).pane0Tip.isEmpty());
    // Without a record of the current product the offline label is empty.
    StatusContext noProduct = Context();
    noProduct.currentProductModel.clear();
    // With no current product model, the offline label is empty instead of "DRV1   ".
    EXPECT_EQ(ComputeStatusView(noPort, noProduct).toolbar->first, QString());
}

TEST(StatusView, ProductFollowsTheReportedModelOncePerLink)
{
    // Builds an online snapshot in state 1 reporting the given model. Passing online=false also
    // clears connected, and identity sets identityKnown.
    auto result = [](const char *model, bool online = true, bool identity = true) {
        StatusPollResult r = Snapshot(online, online, 1);
        r.model = QString::fromLatin1(model);
        r.identityKnown = identity;
        return r;
    };
    const struct
    {
        const char *name;
        StatusPollResult result;
        int currentId;
        bool currentExists;
        bool driveInfoRead;
        bool checked;
        int switchTo;  // -1: none
        // Set when the look-up does not know the reported model.
        bool unknown;
    } cases[] = {
        {"same product", result("DRV1"), 1, true, false, true, -1, false},
        {"other product", result("DRV2"), 1, true, false, true, 2, false},
        {"unknown model counts as 1", result("XY99"), 2, true, false, true, 1, true},
        {"unknown model, already 1", result("XY99"), 1, true, false, true, -1, true},
        {"current product has no record", result("DRV1"), 1, false, false, true, 1, false},
        {"already checked on this link", result("DRV2"), 1, true, true, false, -1, false},
        {"not connected", result("DRV2", false), 1, true, false, false, -1, false},
        {"identity not read yet", result("DRV2", true, false), 1, true, false, false, -1, false},
        // State 0 is also what a drive that never answered reports: no switch to product 1.
        {"no port", StatusPollResult(), 5, true, false, false, -1, false},
    };
    // A check happens only when connected, with the identity known and driveInfoRead false. An
    // unknown model is treated as product 1. A current product without a record switches to the
    // reported model's id even when that id is unchanged.
    for (const auto &c : cases) {
        StatusContext context = Context();
        context.currentProductId = c.currentId;
        context.currentProductExists = c.currentExists;
        context.driveInfoRead = c.driveInfoRead;
        const StatusView v = ComputeStatusView(c.result, context);
        EXPECT_EQ(v.productChecked, c.checked) << c.name;
        // value_or(-1) turns "no switch" into -1, so it can be compared with switchTo.
        EXPECT_EQ(v.switchToProduct.value_or(-1), c.switchTo) << c.name;
        EXPECT_EQ(v.unknownModel, c.unknown) << c.name;
    }
}

}
