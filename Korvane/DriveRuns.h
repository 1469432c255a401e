#pragma once
// Everything the program has running in the drive at the user's command: a motor held to run
// (jog, inertia identification), a frequency sweep, forced digital inputs and outputs. Each
// registers itself here, so that the commands that end them all reach every one: the emergency
// stop, closing the port and closing the program. Closing writes every off first, while the
// port is still open, and waits for the drive's answers; what the drive did not confirm is
// named to the user before the port closes or the program ends.
//
// GUI thread only.
#include <QString>
#include <QStringList>

class IDriveRun
{
public:
    enum class End { EmergencyStop, PortClose, ProgramClose };

    virtual ~IDriveRun() = default;
    // How the user knows it ("试运转", "DI/DO强制"), in the current language.
    virtual QString RunName() const = 0;
    // Something of it may still be on in the drive (on, or an off not yet acknowledged).
    virtual bool MayRun() const = 0;
    // Ends it: the off goes out (on the run's worker; never waits here).
    virtual void EndFor(End why) = 0;
    // An off is on its way; its verdict has not come back yet.
    virtual bool EndPending() const = 0;
};

namespace driveruns {

void Register(IDriveRun *run);
void Unregister(IDriveRun *run);

// The emergency stop was pressed (or found set): every run ends as the drive ends it.
void EmergencyStop();
// Ends every run that may be on and waits, the GUI running meanwhile, until every off has its
// verdict (at most `timeoutMs`). Returns the names of what may still be on.
QStringList EndAllBeforeClose(IDriveRun::End why, int timeoutMs = 20000);
// The text that tells the user what may still be on, for a close of the port (or the program).
QString UnconfirmedText(const QStringList &names, bool programCloses);

}  // namespace driveruns
