#include "DlgDeviceInfo.h"

#include "OpenDocument.h"
#include "PathHelpers.h"
#include "Registers.h"
#include "SYSPARAM/SysParam.h"
#include "platform/ControlId.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

struct Field
{
    int labelId;
    int editId;
    const char *caption;
    const char *initial;
};

const Field kFields[CDlgDeviceInfo::kFieldCount] = {
    {CDlgDeviceInfo::IDC_MODEL_LABEL, CDlgDeviceInfo::IDC_MODEL, "驱动器型号", "Vom 204718"},
    {CDlgDeviceInfo::IDC_SERIAL_LABEL, CDlgDeviceInfo::IDC_SERIAL, "序列号", "911"},
    // A version is shown as not read until the drive gave it.
    {CDlgDeviceInfo::IDC_MCU_STD_LABEL, CDlgDeviceInfo::IDC_MCU_STD, "MCU标准版本号", CDlgDeviceInfo::kUnreadVersion},
    {CDlgDeviceInfo::IDC_MCU_CUSTOM_LABEL, CDlgDeviceInfo::IDC_MCU_CUSTOM, "MCU非标版本号", CDlgDeviceInfo::kUnreadVersion},
    {CDlgDeviceInfo::IDC_FPGA_STD_LABEL, CDlgDeviceInfo::IDC_FPGA_STD, "FPGA标准版本号", CDlgDeviceInfo::kUnreadVersion},
    {CDlgDeviceInfo::IDC_FPGA_CUSTOM_LABEL, CDlgDeviceInfo::IDC_FPGA_CUSTOM, "FPGA非标版本号", CDlgDeviceInfo::kUnreadVersion},
};

// The MCU's standard version is the word the link check reads.
constexpr WORD kVersionRegisters[4] = {reg::kLinkWord, reg::kMcuCustomVersion, reg::kFpgaStdVersion,
                                       reg::kFpgaCustomVersion};

}

CDlgDeviceInfo::CDlgDeviceInfo() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgDeviceInfo");
    auto *grid = new QGridLayout(this);
    for (int i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        m_strText[std::size_t(i)] = QString::fromUtf8(f.initial);
        auto *label = new QLabel(QString::fromUtf8(f.caption), this);
        platform::SetCtrlId(label, f.labelId);
        auto *edit = new QLineEdit(this);
        edit->setReadOnly(true);
        platform::SetCtrlId(edit, f.editId);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        m_pLabel[std::size_t(i)] = label;
        m_pEdit[std::size_t(i)] = edit;
    }
    m_pManual = new QPushButton(QStringLiteral("查看手册"), this);
    platform::SetCtrlId(m_pManual, IDC_MANUAL);
    grid->addWidget(m_pManual, kFieldCount, 1, Qt::AlignLeft);
    grid->setRowStretch(kFieldCount + 1, 1);
    grid->setColumnStretch(2, 1);
    connect(m_pManual, &QPushButton::clicked, this, [this] { OpenDeviceManual(); });
}

bool CDlgDeviceInfo::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // Every change of link (the drive lost included) takes what the page shows of the drive.
    m_nLife = CurrentLinkLife();
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    FillDeviceInfo();
    return true;
}

void CDlgDeviceInfo::FillDeviceInfo()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected)
        return;
    if (m_worker.IsRunning()) {
        m_bReadOwed = true;
        return;
    }
    ForgetVersions();
    m_nLife = std::max(m_nLife, CurrentLinkLife());
    // The versions are read where waiting on the drive harms no one.
    m_worker.Start([ref = GetWindowRef(), returns = m_nLinkLife, life = CurrentLinkLife()](const std::atomic<bool> &stop) {
        auto result = std::make_shared<Versions>();
        result->nLinkLife = returns;
        result->nLife = life;
        for (std::size_t i = 0; i < 4; ++i) {
            int value = 0;
            CSysParam *s = GetSysParam();
            const bool ok = !stop && s && s->ReadReg(kVersionRegisters[i], &value);
            result->text[i] = ok ? QString::asprintf("%04x", value & 0xFFFF) : QString::fromLatin1(kUnreadVersion);
            result->bAllRead = result->bAllRead && ok;
        }
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, result);
    });
}

LRESULT CDlgDeviceInfo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_THREAD_FINISHED) {
        // A read begun before the link's return, or on a link that has changed since (the drive
        // lost, another on the port), may have asked the drive of before.
        if (auto versions = Payload<Versions>();
            versions && versions->nLinkLife == m_nLinkLife && versions->nLife == CurrentLinkLife()) {
            EnterLife(versions->nLife);
            for (std::size_t i = 0; i < 4; ++i)
                m_strText[i + 2] = versions->text[i];
            m_bVersionsRead = versions->bAllRead;
            ShowTexts();
        }
        if (std::exchange(m_bReadOwed, false))
            FillDeviceInfo();
        return 0;
    }
    // What the page shows was read before the link went, or not at all. Hidden, it forgets the
    // versions now and reads them when it is shown again.
    if (msg == UM_LINK_RETURNED) {
        if (wParam == kLinkReturnedHidden) {
            ++m_nLinkLife;
            ForgetVersions();
            // A read under way asked the drive of before: it is read again after it.
            m_bReadOwed = m_worker.IsRunning();
        } else {
            FillDeviceInfo();
        }
    }
    if (msg == UM_DRIVE_LINK_LIFE) {
        EnterLife(std::uint64_t(lParam));
        return 0;
    }
    if (msg == UM_PAGE_ACTIVATE && !m_bVersionsRead && !m_worker.IsRunning())
        FillDeviceInfo();
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

void CDlgDeviceInfo::ForgetVersions()
{
    // What an earlier read found may be another drive's.
    m_bVersionsRead = false;
    if (CSysParam *sys = GetSysParam(); sys && sys->m_bConnected) {
        m_strText[0] = sys->GetDriveModel();
        m_strText[1] = sys->GetDriveSerial();
    }
    for (std::size_t i = 2; i < m_strText.size(); ++i)
        m_strText[i] = QString::fromLatin1(kUnreadVersion);
    ShowTexts();
}

void CDlgDeviceInfo::EnterLife(std::uint64_t life)
{
    if (life <= m_nLife)
        return;
    m_nLife = life;
    CSysParam *sys = GetSysParam();
    if (sys && sys->m_bConnected) {
        ForgetVersions();
        return;
    }
    // Offline: nothing of the drive of before, as a page opened offline shows it.
    m_bVersionsRead = false;
    for (int i = 0; i < kFieldCount; ++i) {
        m_strText[std::size_t(i)] = QString::fromUtf8(kFields[i].initial);
        m_pEdit[std::size_t(i)]->clear();
    }
}

void CDlgDeviceInfo::ShowTexts()
{
    for (std::size_t i = 0; i < m_strText.size(); ++i)
        m_pEdit[i]->setText(m_strText[i]);
}

QString CDlgDeviceInfo::ManualPath(const QString &model)
{
    // CommonRes sits beside the program directory.
    return QFileInfo(GetProgramDir()).dir().filePath(QStringLiteral("CommonRes/DeviceInfoRes/") + model +
                                                     QStringLiteral(".pdf"));
}

void CDlgDeviceInfo::OpenDeviceManual()
{
    OpenDocumentFile(ManualPath(m_strText[0]), this, m_strLangSection);
}

#include "moc_DlgDeviceInfo.cpp"
