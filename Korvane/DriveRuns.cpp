#include "DriveRuns.h"

#include "LangText.h"
#include "TraceLog.h"
#include "platform/LanguageConf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <vector>

namespace driveruns {

namespace {

std::vector<IDriveRun *> &Runs()
{
    static std::vector<IDriveRun *> runs;
    return runs;
}

// A copy: a run may go (or come) while others are told.
std::vector<IDriveRun *> Snapshot()
{
    return Runs();
}

bool Registered(IDriveRun *run)
{
    const auto &r = Runs();
    return std::find(r.begin(), r.end(), run) != r.end();
}

}  // namespace

void Register(IDriveRun *run)
{
    if (run && !Registered(run))
        Runs().push_back(run);
}

void Unregister(IDriveRun *run)
{
    std::erase(Runs(), run);
}

void EmergencyStop()
{
    for (IDriveRun *run : Snapshot())
        if (Registered(run))
            run->EndFor(IDriveRun::End::EmergencyStop);
}

QStringList EndAllBeforeClose(IDriveRun::End why, int timeoutMs)
{
    std::vector<IDriveRun *> ending;
    for (IDriveRun *run : Snapshot()) {
        if (Registered(run) && run->MayRun()) {
            run->EndFor(why);
            ending.push_back(run);
        }
    }
    // The verdicts come back as messages to the runs' pages: they are taken here, the user's
    // clicks are not (the close is under way).
    QElapsedTimer clock;
    clock.start();
    const auto pending = [&] {
        return std::any_of(ending.begin(), ending.end(), [](IDriveRun *r) { return Registered(r) && r->EndPending(); });
    };
    while (pending() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
    QStringList names;
    for (IDriveRun *run : ending) {
        if (Registered(run) && run->MayRun() && !names.contains(run->RunName()))
            names << run->RunName();
    }
    if (!names.isEmpty())
        KLOG("DriveRuns") << "not confirmed off before the close: " << names.join(QStringLiteral(", ")).toStdString();
    return names;
}

QString UnconfirmedText(const QStringList &names, bool programCloses)
{
    const QString list = names.join(QLatin1Char('\n'));
    return programCloses
               ? TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n程序将退出，请确认电机已停止！")).arg(list)
               : TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n端口将关闭，再次打开时会重发停止命令。请确认电机已停止！"))
                     .arg(list);
}

}  // namespace driveruns
