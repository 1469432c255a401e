/*
 * Turns how a drive transaction ended into a CLinkEnd of a kind and a cause, and into the
 * translated sentences pages show. OfWrite and OfRead read CSysParam's last link error, verdict
 * and sent flags, so they describe whichever transaction last set them. Classify gives error codes
 * set before sending priority over the reply verdict. Texts come from kind-and-cause tables
 * through platform::TrText, with any "%1" filled by the code as hexadecimal. CutShort and Then
 * adjust ends across several tries, and linkend builds the summary lines for runs of writes.
 */
#include "SYSPARAM/LinkEnd.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "platform/LanguageConf.h"

namespace {

using Kind = CLinkEnd::Kind;
using Cause = CLinkEnd::Cause;

// Every end a page tells, in the words it is told in: a write's and a read's sentence. "%1" is the
// code (the drive's refusal, the codec's silence, the port's fault).
struct EndText
{
    Kind kind;
    Cause cause;
    const char *write;
    const char *read;
};

// Find takes the first row whose kind and cause both match; a pair with no row, such as Refused
// with a port cause, gets an empty text.
constexpr EndText kEndTexts[] = {
    {Kind::Refused, Cause::Drive, "驱动器拒绝了写入（错误码 %1）。", "驱动器拒绝了读取（错误码 %1）。"},
    {Kind::Unanswered, Cause::Drive, "写入未确认：驱动器没有应答，可能已写入，也可能没有；请读取参数确认。",
     "驱动器没有应答，读取失败（错误码 %1）。"},
    {Kind::Unanswered, Cause::PortClosed,
     "串口已关闭：写入已发出，驱动器的应答没有收到，驱动器可能已写入；请再次连通后读取参数确认。", "串口已关闭：读取已中止。"},
    {Kind::Unanswered, Cause::DeviceGone,
     "串口设备已断开：写入已发出，驱动器的应答没有收到，驱动器可能已写入；请再次连通后读取参数确认。",
     "串口设备已断开：读取已中止。"},
    {Kind::Unanswered, Cause::EmergencyStop, "写入未确认：驱动器没有应答，可能已写入，也可能没有；请读取参数确认。",
     "急停已按下：读取已中止。"},
    {Kind::Unanswered, Cause::PageLeft, "写入未确认：驱动器没有应答，可能已写入，也可能没有；请读取参数确认。",
     "页面已离开：读取已中止。"},
    {Kind::NotSent, Cause::EmergencyStop, "急停已按下：急停前按下、尚未发送的写入已取消。", "急停已按下：读取已中止。"},
    {Kind::NotSent, Cause::PageLeft, "页面已离开：尚未发送的写入已取消。", "页面已离开：读取已中止。"},
    {Kind::NotSent, Cause::PortClosed, "串口已关闭：写入没有发送到驱动器。", "串口已关闭：读取没有发送到驱动器。"},
    {Kind::NotSent, Cause::DeviceGone, "串口设备已断开：写入没有发送到驱动器。", "串口设备已断开：读取没有发送到驱动器。"},
    {Kind::NotSent, Cause::Streaming, "示波器连续采样中：写入没有发送到驱动器。", "示波器连续采样中：读取没有发送到驱动器。"},
    {Kind::NotSent, Cause::LinkBusy, "通讯繁忙：写入没有发送到驱动器，请稍后再试。", "通讯繁忙：读取没有发送到驱动器，请稍后再试。"},
    {Kind::NotSent, Cause::PortFault, "串口出错（错误码 %1）：写入没有发送到驱动器。", "串口出错（错误码 %1）：读取没有发送到驱动器。"},
};

// What cut a run of writes, as its end line names it.
struct CauseText
{
    Cause cause;
    const char *text;
};

constexpr CauseText kCauseTexts[] = {
    {Cause::Drive, "驱动器没有应答"},      {Cause::EmergencyStop, "急停已按下"}, {Cause::PageLeft, "页面已离开"},
    {Cause::PortClosed, "串口已关闭"},     {Cause::DeviceGone, "串口设备已断开"}, {Cause::Streaming, "示波器连续采样中"},
    {Cause::LinkBusy, "通讯繁忙"},         {Cause::PortFault, "串口出错"},
};

QString CodeText(DWORD code)
{
    // At least four hex digits: 5 gives "0x0005", and longer codes are printed in full.
    return QString::asprintf("0x%04X", static_cast<unsigned>(code));
}

const EndText *Find(Kind kind, Cause cause)
{
    for (const EndText &t : kEndTexts)
        if (t.kind == kind && t.cause == cause)
            return &t;
    return nullptr;
}

QString Told(const char *text, DWORD code)
{
    if (!text)
        return {};
    const QString told = platform::TrText(QString::fromUtf8(text));
    // The translated text is checked for the placeholder, so only texts that contain "%1" get the
    // code.
    return told.contains(QLatin1String("%1")) ? told.arg(CodeText(code)) : told;
}

bool PortShut()
{
    return CSysParam::LastPortShut();
}

// The port's close as it was: its device gone, or the user's.
Cause PortCause()
{
    const CSysParam *sys = GetSysParam();
    // When no CSysParam is available the close counts as the user's.
    return sys && sys->m_SeriesPort.DeviceGone() ? Cause::DeviceGone : Cause::PortClosed;
}

// The link's error and what it heard, as an end.
CLinkEnd Classify(DWORD error, CModbusRTU::Verdict verdict)
{
    // These errors come before the verdict: the request is taken as never sent, whatever the reply
    // state says.
    switch (error) {
    case driveruns::kErrEmergencyStop: return {Kind::NotSent, Cause::EmergencyStop, error};
    case driveruns::kErrPageLeft: return {Kind::NotSent, Cause::PageLeft, error};
    case CSysParam::kErrPortClosed: return {Kind::NotSent, PortCause(), error};
    case CSysParam::kErrDriveStreaming: return {Kind::NotSent, Cause::Streaming, error};
    case CSysParam::kErrLinkBusy: return {Kind::NotSent, Cause::LinkBusy, error};
    default: break;
    }
    using V = CModbusRTU::Verdict;
    if (verdict == V::NoAnswer || verdict == V::BadReply || verdict == V::DriveGone)
        return {Kind::Unanswered, PortShut() ? PortCause() : Cause::Drive, error};
    if (error == CModbusRTU::kErrShortWrite)
        return {Kind::NotSent, PortShut() ? PortCause() : Cause::PortFault, error};
    // Every remaining failure counts as the drive answering with a refusal carrying `error`.
    return {Kind::Refused, Cause::Drive, error};
}

}  // namespace

CLinkEnd CLinkEnd::OfWrite(bool ok)
{
    if (ok)
        return {};
    // Read before LastWriteUnconfirmed so both outcomes report the same code.
    const DWORD error = CSysParam::LastLinkError();
    // A try went on the line unanswered: the drive may hold it, whatever ended the tries after it.
    // The port's close that cut its answer off (or the user's click on it, which ended the tries)
    // is the cause; else the drive, silent on an open port.
    if (CSysParam::LastWriteUnconfirmed())
        return {Kind::Unanswered, PortShut() || error == CSysParam::kErrPortClosed ? PortCause() : Cause::Drive, error};
    return Classify(error, CSysParam::LastLinkVerdict());
}

CLinkEnd CLinkEnd::OfRead(bool ok, bool earlierSent)
{
    if (ok)
        return {};
    return Classify(CSysParam::LastLinkError(), CSysParam::LastLinkVerdict())
        .CutShort(earlierSent || CSysParam::LastRequestSent());
}

CLinkEnd CLinkEnd::CutShort(bool earlierSent) const
{
    const bool cut = m_cause == Cause::EmergencyStop || m_cause == Cause::PageLeft || m_cause == Cause::PortClosed ||
                     m_cause == Cause::DeviceGone;
    // Only NotSent ends caused by stopping, leaving or the port going are promoted, for example
    // NotSent/PortClosed becomes Unanswered/PortClosed; Streaming and LinkBusy stay NotSent.
    return m_kind == Kind::NotSent && cut && earlierSent ? CLinkEnd(Kind::Unanswered, m_cause, m_code) : *this;
}

CLinkEnd CLinkEnd::NotSentFor(DWORD error)
{
    if (error == 0)
        return {};
    // With Verdict::Other only the error switch and the short-write check can pick a kind;
    // otherwise the result is Refused/Drive.
    return Classify(error, CModbusRTU::Verdict::Other);
}

CLinkEnd CLinkEnd::Then(const CLinkEnd &next) const
{
    // Once an earlier try is Unanswered, later failures cannot hide it: Unanswered/Drive followed
    // by NotSent/PortClosed becomes Unanswered/PortClosed with the first code.
    if (next.Ok() || m_kind != Kind::Unanswered)
        return next;
    const bool portGone = next.m_cause == Cause::PortClosed || next.m_cause == Cause::DeviceGone;
    return {Kind::Unanswered, portGone ? next.m_cause : m_cause, m_code};
}

bool CLinkEnd::EndsRun() const
{
    // Refused never stops a run, and neither does a drive silent on an open port; anything not
    // sent, or unanswered for any other cause, does.
    return m_kind == Kind::NotSent || (m_kind == Kind::Unanswered && m_cause != Cause::Drive);
}

QString CLinkEnd::WriteText() const
{
    const EndText *t = Find(m_kind, m_cause);
    return Told(t ? t->write : nullptr, m_code);
}

QString CLinkEnd::ReadText() const
{
    const EndText *t = Find(m_kind, m_cause);
    return Told(t ? t->read : nullptr, m_code);
}

QString CLinkEnd::RowText(const QString &code, const QString &name) const
{
    switch (m_kind) {
    // FillLangPlaces fills the two "%s" in order with the code and the name; kinds other than
    // these two give no row.
    case Kind::Refused: return FillLangPlaces(platform::TrText(QStringLiteral("【写入失败】 【%s】 【%s】")), {code, name});
    case Kind::Unanswered: return FillLangPlaces(platform::TrText(QStringLiteral("【未确认】 【%s】 【%s】")), {code, name});
    default: return {};
    }
}

QString CLinkEnd::CauseText() const
{
    // The :: prefix names the file's table struct, which a member function of the same name would
    // otherwise hide.
    for (const ::CauseText &t : kCauseTexts)
        if (t.cause == m_cause)
            return platform::TrText(QString::fromUtf8(t.text));
    return {};
}

namespace linkend {

QString RunCutText(const CLinkEnd &cut, int written, int unanswered, int notWritten, const QString &firstNotWritten)
{
    using platform::TrText;
    const QString done = QString::number(written);
    QString counts;
    // Chooses the counts sentence: with 3 written, 0 unanswered and 2 not written, the first form
    // is used; when both counts are 0, it reports 0 not written.
    if (unanswered == 0)
        counts = TrText(QStringLiteral("%1个已写入，%2个未写入")).arg(done, QString::number(notWritten));
    else if (notWritten == 0)
        counts = TrText(QStringLiteral("%1个已写入，%2个未确认（驱动器可能已写入）")).arg(done, QString::number(unanswered));
    else
        counts = TrText(QStringLiteral("%1个已写入，%2个未确认（驱动器可能已写入），%3个未写入"))
                     .arg(done, QString::number(unanswered), QString::number(notWritten));
    // A non-empty firstNotWritten adds where the run stopped, in front of the counts.
    return firstNotWritten.isEmpty()
               ? TrText(QStringLiteral("%1：%2。")).arg(cut.CauseText(), counts)
               : TrText(QStringLiteral("%1，写入在【%2】处中止：%3。")).arg(cut.CauseText(), firstNotWritten, counts);
}

QString RunSummaryText(int count, int failures, int unanswered)
{
    using platform::TrText;
    const QString n = QString::number(count);
    // Unanswered writes take priority; these sentences use "%1"-style arguments, while the older
    // "%d" sentences below go through FillLangPlaces.
    if (unanswered > 0)
        return failures > 0
                   ? TrText(QStringLiteral("信息提示：选项%1个, %2个写入失败, %3个未确认（驱动器可能已写入）!"))
                         .arg(n, QString::number(failures), QString::number(unanswered))
                   : TrText(QStringLiteral("信息提示：选项%1个, %2个未确认（驱动器可能已写入）!")).arg(n, QString::number(unanswered));
    return failures > 0 ? FillLangPlaces(TrText(QStringLiteral("信息提示：选项%d个, %d个写入失败!")), {n, QString::number(failures)})
                        : FillLangPlaces(TrText(QStringLiteral("信息提示：选项%d个,参数写入完毕!")), {n});
}

}  // namespace linkend
