#include "SYSPARAM/SysParam.h"

#include "LangText.h"
#include "PathHelpers.h"
#include "SettingsFileNotice.h"
#include "TraceLog.h"
#include "database/CustomParamGroups.h"
#include "platform/PageWorker.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

namespace {

CSysParam *g_pSysParam = nullptr;

const QString kSerialPort = QStringLiteral("SerialPort");
const QString kPath = QStringLiteral("Path");
const QString kUserManage = QStringLiteral("UserManage");
const QString kDialog = QStringLiteral("Dialog");
const QString kLastState = QStringLiteral("LastState");

}

CSysParam *GetSysParam()
{
    return g_pSysParam;
}

void SetSysParam(CSysParam *sysParam)
{
    g_pSysParam = sysParam;
}

std::uint64_t CurrentLinkLife()
{
    return g_pSysParam ? g_pSysParam->DriveValues().Life() : 0;
}

CSysParam::CSysParam() : m_byStation(g_byDefaultStation)
{
    LetHigherWaitersPastSettling();
    HoldLineWhileStreaming();
    LoseTheDriveOnAnySilence();
}

CSysParam::CSysParam(const QString &defaultDbPath)
    : m_ProjectDatabase(defaultDbPath), m_byStation(g_byDefaultStation)
{
    LetHigherWaitersPastSettling();
    HoldLineWhileStreaming();
    LoseTheDriveOnAnySilence();
}

void CSysParam::LoseTheDriveOnAnySilence()
{
    // Whoever's exchange finds the drive silent past the allowance, the link is lost for all.
    m_ModbusRTU.SetLossVerdict([this] { DriveLost(false); });
}

void CSysParam::LetHigherWaitersPastSettling()
{
    // Only to someone who stands higher: a keep-alive must not wait out a user's read that waits
    // for a slow drive's line, nor a stop a keep-alive's.
    m_ModbusRTU.SetSettleHandOver([this] { return m_csSerial.LetHigherWaitersIn(); }, m_csSerial.WakeFd(),
                                  [this] { m_csSerial.ClearWake(); });
}

void CSysParam::HoldLineWhileStreaming()
{
    // One rule for every request of the program, whoever sends it and however it took the link.
    m_ModbusRTU.SetLineGate([this] { return MayUseLine(); });
}

CSysParam::~CSysParam()
{
    ClosePort();
    // Only the initialised instance owns config.ini and the custom groups.
    if (m_bInitialised) {
        SaveSettings();
        SaveCustomGroups();
    }
}

BOOL CSysParam::Init()
{
    LoadCustomGroups();
    const QString dir = GetProgramDir();
    m_strParamsDataPath = dir + QStringLiteral("ParamsData/");
    m_strConfigFile = dir + QStringLiteral("config/config.ini");
    m_bInitialised = true;
    LoadSettings();
    // What the file could not give and what the link could not use, in one box.
    QStringList told;
    if (!m_unreadSettings.isEmpty())
        told << m_unreadSettings;
    if (!m_unusableLinkSettings.isEmpty())
        told << TrText(QStringLiteral("%1 中的串口设置有误：")).arg(m_strConfigFile) + QLatin1Char('\n') +
                    m_unusableLinkSettings.join(QLatin1Char('\n'));
    if (!told.isEmpty()) {
        KLOG("SYSPARAM\\SysParam") << told.join(QLatin1Char('\n')).toStdString();
        AssertLinkLockNotHeld();
        platform::Ui().MessageBox(told.join(QLatin1Char('\n')), TrText(QStringLiteral("提示")), MB_OK | MB_ICONWARNING);
    }

    if (!QFileInfo::exists(m_ProjectDatabase.m_strDefaultDbPath)) {
        AssertLinkLockNotHeld();
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_SysParam_1")),
                                  LoadLangString(QStringLiteral("IDS_SysParam_2")), MB_OK);
        return FALSE;
    }
    CDataProject loaded;
    if (!m_ProjectDatabase.LoadDefaultDatabase(loaded, m_ProjectDatabase.m_nProductID))
        return FALSE;
    m_ProjectDatabase.ReplaceContent(std::move(loaded));

    OpenPortFromSettings();

    if (CDataAxisParameter *axis = FindActiveAxis(m_ProjectDatabase.m_nCurDeviceID)) {
        for (const CDBDataParameter &p : axis->m_arrParameter)
            CheckParamRange(p);
    }
    return TRUE;
}

// ---- Settings ---------------------------------------------------------------------------------

QString CSysParam::ReadIniString(const QString &section, const QString &key, const QString &def,
                                 const QString &file)
{
    // The profile calls read into a buffer of 260 characters.
    return IniFile::GetString(file, section, key, def).left(259);
}

QString CSysParam::GetProgramDir()
{
    return GetModulePath();
}

QString CSysParam::DefaultRecipePath()
{
    return QDir::homePath();
}

namespace {

bool IsCharacterDevice(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

BOOL CSysParam::LoadSettings()
{
    const IniFile ini(m_strConfigFile);
    auto text = [&](const QString &s, const QString &k, const QString &def) {
        return ini.Read(s, k, def).left(259);
    };
    m_ProjectDatabase.m_nProductID = ini.ReadInt(kLastState, QStringLiteral("LastProductID"), 1);
    m_nComNum = ini.ReadInt(kSerialPort, QStringLiteral("ComNum"), 1);
    m_strDevicePath = IniFile::NormalizePath(text(kSerialPort, QStringLiteral("DevicePath"), {}));
    m_nComBaud = ini.ReadInt(kSerialPort, QStringLiteral("ComBaud"), 57600);
    m_strProtocol = text(kSerialPort, QStringLiteral("Protocol"), QStringLiteral("8-N-2"));
    // A link value the port cannot use would leave the link down at every start and be saved
    // back so: the value used instead replaces it, and is what the next save writes.
    m_unusableLinkSettings.clear();
    m_unreadSettings = UnreadLinesNotice(ini);
    auto replaced = [&](const QString &key, const QString &used) {
        m_unusableLinkSettings << TrText(QStringLiteral("%1=%2 无法使用，改用 %3。"))
                                      .arg(key, ini.Read(kSerialPort, key, {}), used);
    };
    // A number with something behind it is not what the user wrote: the number taken is told.
    const auto wholeNumber = [&](const QString &key) {
        const QString raw = ini.Read(kSerialPort, key, {}).trimmed();
        bool ok = false;
        raw.toInt(&ok);
        return raw.isEmpty() || ok;
    };
    // A number past what the settings hold wraps in the leading-number rule: the port it named is
    // not the user's, so the default stands.
    const auto beyondRange = [&](const QString &key) {
        QString raw = ini.Read(kSerialPort, key, {}).trimmed();
        if (raw.startsWith(u'+') || raw.startsWith(u'-'))
            raw.remove(0, 1);
        qsizetype digits = 0;
        while (digits < raw.size() && raw[digits].isDigit())
            ++digits;
        bool ok = false;
        raw.left(digits).toInt(&ok);
        return digits > 0 && !ok;
    };
    if (m_nComNum < 1 || beyondRange(QStringLiteral("ComNum"))) {
        m_nComNum = 1;
        replaced(QStringLiteral("ComNum"), QString::number(m_nComNum));
    } else if (!wholeNumber(QStringLiteral("ComNum"))) {
        replaced(QStringLiteral("ComNum"), QString::number(m_nComNum));
    }
    if (!m_strDevicePath.isEmpty() && !QDir::isAbsolutePath(m_strDevicePath)) {
        m_strDevicePath.clear();
        replaced(QStringLiteral("DevicePath"), DevicePathOfComNum(m_nComNum));
    } else if (!m_strDevicePath.isEmpty() && !IsCharacterDevice(m_strDevicePath)) {
        // Kept: an adapter not plugged in yet is opened when it arrives.
        m_unusableLinkSettings << TrText(QStringLiteral("DevicePath=%1 不是串口设备（不存在，或是文件、文件夹），串口未打开。"))
                                      .arg(m_strDevicePath);
        KLOG("SYSPARAM\\SysParam") << "DevicePath names no serial device: " << m_strDevicePath.toStdString();
    }
    // Only the rates the drive offers: another one opens a port no answer fits.
    static constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), m_nComBaud) == std::end(kBaudRates) ||
        !CSeriesPort::IsBaudAvailable(m_nComBaud)) {
        m_nComBaud = 57600;
        replaced(QStringLiteral("ComBaud"), QString::number(m_nComBaud));
    } else if (!wholeNumber(QStringLiteral("ComBaud"))) {
        replaced(QStringLiteral("ComBaud"), QString::number(m_nComBaud));
    }
    // The parity letter in either case is the same parity; only another protocol is told.
    const QString used = ProtocolUsed(m_strProtocol);
    if (used.compare(m_strProtocol, Qt::CaseInsensitive) != 0)
        replaced(QStringLiteral("Protocol"), used);
    m_strProtocol = used;
    m_strRecipePath = text(kPath, QStringLiteral("RecipePath"), DefaultRecipePath());
    m_strLoginUser = text(kUserManage, QStringLiteral("LoginUser"), QStringLiteral("qorvi"));
    m_strLoginPsw = text(kUserManage, QStringLiteral("LoginPsw"), QStringLiteral("qorvi"));
    m_nClose1s = ini.ReadInt(kDialog, QStringLiteral("Close1s"), 0);
    m_bEngineer = ini.ReadInt(kLastState, QStringLiteral("bEngineer"), 0);
    m_settingsAsLoaded.clear();
    for (const auto &[where, value] : SettingsValues())
        m_settingsAsLoaded[where] = value;
    return TRUE;
}

std::vector<std::pair<CSysParam::SettingValue, QString>> CSysParam::SettingsValues() const
{
    auto num = [](int v) { return QString::number(v); };
    return {
        {{kSerialPort, QStringLiteral("ComNum")}, num(m_nComNum)},
        {{kSerialPort, QStringLiteral("DevicePath")}, m_strDevicePath},
        {{kSerialPort, QStringLiteral("ComBaud")}, num(m_nComBaud)},
        {{kSerialPort, QStringLiteral("ModAddr")}, num(m_byStation.load())},
        {{kSerialPort, QStringLiteral("Protocol")}, m_strProtocol},
        {{kPath, QStringLiteral("RecipePath")}, m_strRecipePath},
        {{kUserManage, QStringLiteral("LoginUser")}, m_strLoginUser},
        {{kUserManage, QStringLiteral("LoginPsw")}, m_strLoginPsw},
        {{kLastState, QStringLiteral("LastProductID")}, num(m_ProjectDatabase.m_nProductID)},
        {{kDialog, QStringLiteral("Close1s")}, num(m_nClose1s)},
        {{kLastState, QStringLiteral("bEngineer")}, num(m_bEngineer)},
    };
}

void CSysParam::SaveSettings()
{
    if (m_strConfigFile.isEmpty())
        return;
    IniFile ini(m_strConfigFile);
    for (const auto &[where, value] : SettingsValues()) {
        const auto &[section, key] = where;
        if (key == QLatin1String("DevicePath") && value.isEmpty() && !ini.HasKey(section, key))
            continue;
        // A value as the load left it never replaces its line that was not read: the line keeps
        // the user's bytes. One the user changed in the program takes its place.
        const auto loaded = m_settingsAsLoaded.find(where);
        const bool changed = loaded == m_settingsAsLoaded.end() || loaded->second != value;
        ini.Write(section, key, value, changed ? IniFile::OverUnread::Replace : IniFile::OverUnread::Keep);
    }
    // A changed value that a line not read keeps out (its section's head, or a name that could
    // be its own) is not written beside it.
    for (const QString &withheld : ini.Withheld())
        KLOG("SYSPARAM\\SysParam") << "config.ini: " << withheld.toStdString()
                                    << " not saved: a line of the file that could not be read stands in its way";
    if (!ini.Save())
        KLOG("SYSPARAM\\SysParam") << "config.ini could not be written: " << m_strConfigFile.toStdString();
    else if (ini.SavedAsUtf8())
        KLOG("SYSPARAM\\SysParam") << "config.ini held a value its 8-bit encoding cannot: saved as UTF-8: "
                                    << m_strConfigFile.toStdString();
}

void CSysParam::SaveClose1s()
{
    if (m_strConfigFile.isEmpty())
        return;
    IniFile::WriteInt(m_strConfigFile, kDialog, QStringLiteral("Close1s"), m_nClose1s);
}

QString CSysParam::DevicePathOfComNum(int comNum)
{
    return QString::fromStdString(CSeriesPort::GetDeviceName(comNum));
}

QString CSysParam::GetDevicePath() const
{
    const QByteArray env = qgetenv("KORVANE_DEVICE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (!m_strDevicePath.isEmpty())
        return m_strDevicePath;
    return DevicePathOfComNum(m_nComNum);
}

int CSysParam::ParityOfProtocol(const QString &protocol)
{
    const QChar c = protocol.size() > 2 ? protocol[2].toUpper() : QChar();
    if (c == QLatin1Char('O'))
        return 1;
    if (c == QLatin1Char('E'))
        return 2;
    return 0;
}

int CSysParam::StopBitsOfProtocol(const QString &protocol)
{
    return protocol.size() > 4 && protocol[4] == QLatin1Char('1') ? 0 : 2;
}

QString CSysParam::ProtocolUsed(const QString &protocol)
{
    static const char kParity[] = {'N', 'O', 'E'};
    return QStringLiteral("8-%1-%2")
        .arg(QLatin1Char(kParity[ParityOfProtocol(protocol)]))
        .arg(StopBitsOfProtocol(protocol) == 0 ? 1 : 2);
}

BOOL CSysParam::OpenPortFromSettings(bool byUser)
{
    std::lock_guard lock(m_csSerial);
    if (m_SeriesPort.m_bOpen)
        return TRUE;
    if (m_bPortClosedByUser && !byUser) {
        KLOG("SYSPARAM\\SysParam") << "the user closed the port: it stays closed";
        return FALSE;
    }
    return OpenPort(GetDevicePath(), m_nComBaud, ParityOfProtocol(m_strProtocol), StopBitsOfProtocol(m_strProtocol),
                    byUser);
}

BOOL CSysParam::OpenPort(const QString &device, int baud, int parity, int stopBits, bool byUser)
{
    std::lock_guard lock(m_csSerial);
    if (m_SeriesPort.m_bOpen)
        m_SeriesPort.Close();
    // Whatever answers on the port from now on may be another drive.
    LinkChanged();
    if (!m_SeriesPort.Open(QFile::encodeName(device).toStdString(), baud, parity, stopBits))
        return FALSE;
    if (byUser)
        m_bPortClosedByUser = false;
    SendOwedWrites();
    return TRUE;
}

void CSysParam::ClosePort()
{
    {
        std::lock_guard lock(m_csSerial);
        if (m_SeriesPort.m_bOpen) {
            m_SeriesPort.Close();
            LinkChanged();
        }
    }
    // A pause that waits to write to the drive (between a command and its return to rest) learns
    // that it waits for nothing.
    platform::WakePauses();
}

void CSysParam::LetPortGo()
{
    m_SeriesPort.LetGo();
    platform::WakePauses();
    // Every wait on the line has ended, and nothing of the link waits on anything else: the
    // holder returns at once. The bound is for a holder that does not, whose descriptor is then
    // left to the process's end.
    CLinkHold hold(m_csSerial, CLinkLock::Priority::Stop, CLinkLock::Clock::now() + std::chrono::seconds(2));
    if (hold.Held())
        m_SeriesPort.Close();
    else
        KLOG("SYSPARAM\\SysParam") << "port let go without its close: the link was not handed over";
}

BOOL CSysParam::ReopenPort()
{
    std::lock_guard lock(m_csSerial);
    ClosePort();
    return OpenPortFromSettings();
}

// ---- Custom groups ----------------------------------------------------------------------------

bool CSysParam::LoadCustomGroups()
{
    const CustomGroupsLoad result =
        LoadCustomParamGroupsFrom(CustomParamFilePath(), m_arrParamUser, m_arrGroupsUser);
    m_bCustomGroupsLoadFailed = result == CustomGroupsLoad::Failed;
    if (m_bCustomGroupsLoadFailed)
        KLOG("SYSPARAM\\SysParam") << "CustomParam.xml could not be read completely";
    return result == CustomGroupsLoad::Loaded;
}

void CSysParam::SaveCustomGroups()
{
    const QString path = CustomParamFilePath();
    if (m_bCustomGroupsLoadFailed) {
        if (m_arrGroupsUser.isEmpty() && m_arrParamUser.isEmpty())
            return;
        // Keep what could not be read before writing over it.
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (QFile::exists(path) && !QFile::rename(path, backup)) {
            KLOG("SYSPARAM\\SysParam") << "CustomParam.xml kept: its copy could not be made";
            return;
        }
        m_bCustomGroupsLoadFailed = false;
    }
    if (!SaveCustomParamGroupsTo(path, m_arrParamUser, m_arrGroupsUser))
        KLOG("SYSPARAM\\SysParam") << "CustomParam.xml could not be written";
}

// ---- Look-ups ---------------------------------------------------------------------------------

QMap<QString, std::int32_t> &CSysParam::GetCurrentDeviceSelects()
{
    if (CDataDevice *device = m_ProjectDatabase.m_Project.FindDevice(m_ProjectDatabase.m_nCurDeviceID))
        return device->m_mapLoadedValues;
    m_mapNoDeviceSelects.clear();
    return m_mapNoDeviceSelects;
}

CDataAxisParameter *CSysParam::FindActiveAxis(int deviceId)
{
    CDataDevice *device = m_ProjectDatabase.m_Project.FindDevice(deviceId);
    return device ? device->FindAxis(1) : nullptr;
}

CDataAxisSystem *CSysParam::FindActiveProductSystem(int productId)
{
    CDataProductSystem *product = m_ProjectDatabase.m_Project.FindProductSystem(productId);
    return product ? product->FindAxis(1) : nullptr;
}

CDBDataProducts *CSysParam::FindCurrentProduct()
{
    return m_ProjectDatabase.m_Project.FindProduct(m_ProjectDatabase.m_nProductID);
}

BOOL CSysParam::FindParamByCode(const QString &code, CDBDataParameter *out)
{
    CDataAxisParameter *axis = FindActiveAxis(m_ProjectDatabase.m_nCurDeviceID);
    if (!axis)
        return FALSE;
    for (CDBDataParameter &p : axis->m_arrParameter) {
        if (p.sNum == code) {
            if (out && out != &p)
                *out = p;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CSysParam::AppendGroupParameters(const QString &groupNo, QList<CDBDataParameter> &list)
{
    if (CDataAxisParameter *axis = FindActiveAxis(m_ProjectDatabase.m_nCurDeviceID)) {
        for (const CDBDataParameter &p : axis->m_arrParameter) {
            if (p.sGroupNO == groupNo)
                list.append(p);
        }
    }
    return list.isEmpty() ? FALSE : TRUE;
}

BOOL CSysParam::CheckParamRange(const CDBDataParameter &param)
{
    if (OutOfRange(param)) {
        const QString text = FillLangPlaces(LoadLangString(QStringLiteral("IDS_SysParam_15")),
                                        {param.sNum, QString::number(param.iMin),
                                         QString::number(param.iMax),
                                         QString::number(param.iCurValue)});
        AssertLinkLockNotHeld();
        platform::Ui().MessageBox(text, QString(), MB_OK);
    }
    return TRUE;
}
