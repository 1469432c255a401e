#pragma once
// What the codec needs of the line and of time, and no more. The program's line is the serial
// port (CSeriesPort) and its time the steady clock; a test hands the codec a line of its own that
// plays a drive on a clock it moves, so the codec's own loop runs at memory speed, frozen wherever
// the test likes.

#include "platform/WinTypes.h"

#include <chrono>
#include <vector>

class CLinkLine {
public:
    using Time = std::chrono::steady_clock::time_point;

    virtual ~CLinkLine() = default;

    virtual bool IsOpen() const = 0;
    // Which opening of the line this is: what was sent on an earlier one is answered on none
    // after it.
    virtual unsigned Openings() const = 0;
    virtual int Baud() const = 0;
    // What is already queued, at most dwMax bytes; never waits.
    virtual DWORD Read(BYTE *pBuffer, DWORD dwMax) = 0;
    // Sends the frame after the line's silence; dwLength when all of it went. Input not read by
    // then is taken off the queue and kept for TakePurged.
    virtual DWORD Write(const BYTE *pBuffer, DWORD dwLength) = 0;
    virtual std::vector<BYTE> TakePurged(Time *pSeenBy = nullptr) = 0;
    // When input was last seen arriving.
    virtual Time LastInputAt() const = 0;
    // When the line has been silent long enough for the next request.
    virtual Time QuietFrom() const = 0;
    // Lets dwMs pass without reading, noting when input arrives.
    virtual void Idle(DWORD dwMs) = 0;
    // Waits for input until `until`, or until wakeFd (when not -1) is readable; true when a Read
    // is worth making.
    virtual BOOL WaitForDataUntil(Time until, int wakeFd = -1) = 0;
    // Whether requests sent are on the line, their answers still to come: a line that another
    // reader shares (a stream's) keeps for Read what that reader takes meanwhile.
    virtual void AwaitingAnswers(bool) {}
};

class CLinkClock {
public:
    using Time = CLinkLine::Time;

    virtual ~CLinkClock() = default;
    virtual Time Now() const = 0;
    virtual void SleepUntil(Time until) = 0;

    // The program's clock.
    static CLinkClock &Steady();
};
