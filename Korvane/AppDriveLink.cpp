#include "AppDriveLink.h"

#include "SYSPARAM/SysParam.h"
#include "Thread/ReadQueue.h"
#include "DlgDesktop.h"
#include "FileFaultText.h"
#include "database/DbServices.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

namespace {

// The settings object and the application's read-request queue.
class CSysParamDriveLink : public IAppDriveLink
{
public:
    explicit CSysParamDriveLink(CSysParam &sysParam) : m_sysParam(sysParam), m_queue(sysParam) {}

    ~CSysParamDriveLink() override
    {
        m_queue.Shutdown();
        if (GetReadQueue() == &m_queue)
            SetReadQueue(nullptr);
        if (GetSysParam() == &m_sysParam)
            SetSysParam(nullptr);
        SetDbMessageSink({});
    }

    bool Init() override
    {
        SetSysParam(&m_sysParam);
        SetReadQueue(&m_queue);
        // The database layer tells the user through the same prompts as the rest of the program.
        SetDbMessageSink(TellUserOfDbMessage);
        return m_sysParam.Init() != FALSE;
    }

    void RequestReadWorkerStop() override { m_queue.SetStop(); }
    bool IsReadWorkerRunning() const override { return m_queue.IsWorkerRunning(); }
    void ReleaseReadWorker() override { m_queue.Shutdown(); }

private:
    CSysParam &m_sysParam;
    CReadQueue m_queue;
};

}

void TellUserOfDbMessage(DbMessageKind kind, const QString &source)
{
    // A failure's text may carry its cause on a line of its own: each line is a text of its own.
    const QString text = TranslatedLines(source);
    if (kind == DbMessageKind::DesktopAlert) {
        ShowDesktopAlert(kProjectAlertSeconds, text, kAlertFailureColour);
    } else {
        platform::Ui().MessageBox(text, TrText(QStringLiteral("提示")), MB_OK | MB_ICONWARNING);
    }
}

std::unique_ptr<IAppDriveLink> CreateAppDriveLink(CSysParam &sysParam)
{
    return std::make_unique<CSysParamDriveLink>(sysParam);
}
