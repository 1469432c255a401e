/*
 * Holds the process-wide scope settings object behind a mutex-guarded pointer and a "destroyed"
 * latch, together with the two static thread parameter records and the roll samples-per-frame
 * table. GetInstance creates the object lazily until DestroyInstance has run, and AllowCreation
 * lifts the latch so that a later start in the same process may create it again. DestroyInstance
 * first flushes recording files, then stops the acquisition threads, and deletes the object only
 * when both workers report ended. The look-ups scan the source and bit tables linearly, and the
 * first match wins.
 */
#include "Wnds/scope/ScopeSettings.h"

#include "Wnds/scope/ScopeControl.h"
#include "Wnds/scope/ScopeThreads.h"

#include <mutex>

std::atomic<int> g_bScopeSingleBusy{0};
std::atomic<int> g_nScopeRunMode{0};

namespace {

std::mutex g_instanceLock;
CScopeSettings *g_pInstance = nullptr;
bool g_bDestroyed = false;

}

// Layout 3 gives 64 and layout 4 gives 32; every other value, including out-of-range ones, gives
// 16. The roll thread multiplies this by the period count and the base period to get a frame's
// duration, e.g. layout 3 with 8 periods of 0.125: 64 * 8 * 0.125 = 64.
int ScopeRollSamplesPerFrame(int layout)
{
    switch (layout) {
    case 3: return 64;
    case 4: return 32;
    default: return 16;
    }
}

// Function-local statics are built on first call and live to the process's end. The start
// functions run on a copy, so refilling one of these records does not reach a thread already
// running.
CScopeThreadParam &CScopeThreadParam::SingleShot()
{
    static CScopeThreadParam param;
    return param;
}

CScopeThreadParam &CScopeThreadParam::Roll()
{
    static CScopeThreadParam param;
    return param;
}

// The lock makes first creation race-free. Once g_bDestroyed is set, this returns null instead of
// recreating the object, and the thread procedures check for that null.
CScopeSettings *CScopeSettings::GetInstance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_pInstance && !g_bDestroyed)
        g_pInstance = new CScopeSettings();
    return g_pInstance;
}

void CScopeSettings::AllowCreation()
{
    std::lock_guard lock(g_instanceLock);
    g_bDestroyed = false;
}

bool CScopeSettings::Exists()
{
    std::lock_guard lock(g_instanceLock);
    return g_pInstance != nullptr;
}

void CScopeSettings::DestroyInstance()
{
    // The program's end: the recording files its windows left behind are on disk first.
    FinishScopeRecordingFiles();
    if (!Exists())
        return;
    // The threads write into the object: none may outlive it, and one left to the process's
    // end keeps it.
    StopScopeThreads();
    // If either worker has not ended, the object is left alive and not latched as destroyed,
    // because a thread still running may write into it.
    if (!ScopeSingleShotThreadEnd()->Ended() || !ScopeRollThreadEnd()->Ended())
        return;
    // The lock is taken only here: StopScopeThreads calls Exists and GetInstance, which lock this
    // same non-recursive mutex, so holding it across the stop would deadlock.
    std::lock_guard lock(g_instanceLock);
    delete g_pInstance;
    g_pInstance = nullptr;
    g_bDestroyed = true;
}

CScopeSettings::CScopeSettings()
{
    Reset();
}

// Restores the set-up defaults only; tables, channel colours, sample buffers, selections and the
// other unlisted fields keep their values.
void CScopeSettings::Reset()
{
    m_dBasePeriodMs = 0.125;
    m_nPointsPerDiv = 100;
    m_strTimePerDiv = QStringLiteral("all");
    m_strContinuousPath.clear();
    for (auto &name : m_strChannelName)
        name = QStringLiteral("NULL");
    for (auto &c : m_clrCursorChannel)
        c = 0;
    m_nChselKind = 0;
    // Storing 0 into the atomic run flags also ends the loops of any thread still polling them.
    m_bRollRunning = 0;
    m_bSingleRunning = 0;
    m_nCycleCount = 1;
    for (auto &w : m_wTrigger)
        w = 0;
    m_nSampleWords = 4096;
    const BYTE header[6] = {0x01, 0x7B, 0xAA, 0x0F, 0x55, 0xF0};
    std::copy(header, header + 6, m_byFrameHeader);
    m_nLastFrameCounter = 0;
    // -1 means no step-back of the frame counter has been seen.
    m_nCounterBeforeStepBack = -1;
    m_bFirstFrame = 1;
    // Words 0 and 1 and the low byte of word 2.
    m_wDriveConfig[0] = 0;
    m_wDriveConfig[1] = 0;
    // The &= keeps the high byte of word 2, and words 3..10 are left as they were.
    m_wDriveConfig[2] &= 0xFF00;
}

void CScopeSettings::ClearSamples()
{
    // Only clears; each vector keeps its capacity, so the next capture refills it without
    // reallocating.
    for (auto &v : m_vecCh)
        v.clear();
    m_vecDI.clear();
    m_vecDO.clear();
}

int CScopeSettings::FindChannelInfo(const QString &name) const
{
    for (std::size_t i = 0; i < m_arrChannelInfo.size(); ++i)
        if (m_arrChannelInfo[i].strName == name)
            return static_cast<int>(i);
    return -1;
}

int CScopeSettings::FindBitSource(const QString &name) const
{
    for (std::size_t i = 0; i < m_arrChBit.size(); ++i)
        if (m_arrChBit[i].strName == name)
            return static_cast<int>(i);
    return -1;
}

int CScopeSettings::SourceCodeOfName(const QString &name) const
{
    // A name present in both tables gives the source's code; the bit table is searched only when
    // no source matches.
    const int i = FindChannelInfo(name);
    if (i >= 0)
        return m_arrChannelInfo[static_cast<std::size_t>(i)].nSourceCode;
    const int b = FindBitSource(name);
    return b >= 0 ? m_arrChBit[static_cast<std::size_t>(b)].nId : 0;
}

QString CScopeSettings::FindChannelName(int code) const
{
    // All sources are scanned first, keeping the first match; then any bit source with that id
    // overrides it, e.g. code 5 present in both returns the bit source's name.
    QString name;
    for (const auto &c : m_arrChannelInfo) {
        if (c.nSourceCode == code) {
            name = c.strName;
            break;
        }
    }
    for (const auto &b : m_arrChBit) {
        if (b.nId == code)
            return b.strName;
    }
    return name;
}

int CScopeSettings::GetChannelType(const QString &name) const
{
    const int i = FindChannelInfo(name);
    return i >= 0 ? m_arrChannelInfo[static_cast<std::size_t>(i)].nType : 0;
}

BOOL CScopeSettings::SetLoadedParamValue(const QString &code, int value)
{
    // Codes are compared as strings, and only the first matching entry changes.
    for (auto &p : m_arrParamList) {
        if (p.sNum == code) {
            p.iCurValue = value;
            return TRUE;
        }
    }
    return FALSE;
}
