#pragma once
// The oscilloscope's one road to the drive. Each call is one transaction (or one read of the
// roll stream) under the link lock of the live settings object; callers make their own
// attempts. Kept in one place so that the transport underneath can change without the
// acquisition code noticing.
#include "platform/WinTypes.h"

namespace scopelink {

// FALSE when there is no live settings object, the port is closed or the drive did not
// answer; the reason is then in LastError() of this thread.
BOOL ReadReg(WORD address, int *value);
BOOL ReadReg32(WORD address, int *value);
// nTries: tries of one write, none sent once an earlier one was acknowledged, late or not.
BOOL WriteReg(WORD address, WORD value, int nTries = 1);
BOOL ReadBlock(WORD index, BYTE data[128]);
// The codec's error code of this thread's last failed call.
DWORD LastError();

// Reads what the port holds, at most `max` bytes: first what other reads of the port took of
// the stream meanwhile (see KeepStream), then what is queued. When nothing is there it waits up
// to `waitMs` for bytes first (a closed port waits the same, so a caller's loop never spins);
// WakeStream ends that wait at once.
DWORD ReadStream(BYTE *buffer, DWORD max, int waitMs);
// From a roll's start command until its reader has ended: what a request of ours that still goes
// on the line reads of the stream (the start's own acknowledgement, a stop) is kept for
// ReadStream. Off, what was kept is dropped.
void KeepStream(bool on);
// Ends the wait of a ReadStream at once, or the next one's when none waits (the stream's
// reader has been told to stop). A wake nobody needed costs one empty read.
void WakeStream();

bool Connected();
// The port's opening now (CSeriesPort::Openings), and whether the one given has been closed by
// the program since (the user's "关闭", or its own close), not for its device going away.
unsigned PortOpening();
bool PortClosedSince(unsigned opening);
BYTE Station();
BYTE BlockFunction();
// The port's baud rate and bits per byte on the line (start, data, parity, stop).
int Baud();
int BitsPerByte();

}
