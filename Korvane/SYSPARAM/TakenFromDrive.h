#pragma once
// Which parameters of the table in use show the drive's value, not the project's or the user's.
//
// A page that shows the parameter table (the parameter page, the oscilloscope's parameter tab)
// takes a row from the drive with its read, or with its write the drive acknowledged. From then
// on the row follows the link's record of the drive's values (DriveValues.h) and a write that
// does not carry the user's own value sends the drive's value of now. That holds only in the link
// life the row was taken in and for the content it was taken on: a change of link (another drive
// may be on the port) or other content put in use (a project opened, another product) makes every
// row the project's again, and a value the user gives the row (typed, picked, a recipe) makes it
// his. Nothing here is judged by a value being equal to another.
//
// Kept on the link's side (CSysParam::TakenFromDrive()), one for every page; any thread may ask.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class CTakenFromDrive
{
public:
    // Where a row is taken: the link life the drive gave its value in, the content generation.
    struct Where {
        std::uint64_t life = 0;
        std::uint64_t content = 0;
        bool operator==(const Where &) const = default;
    };
    // `now` answers the current life and content (the link's record, the project database).
    explicit CTakenFromDrive(std::function<Where()> now) : m_now(std::move(now)) {}
    CTakenFromDrive(const CTakenFromDrive &) = delete;
    CTakenFromDrive &operator=(const CTakenFromDrive &) = delete;

    Where Now() const { return m_now(); }
    // The drive gave the row's value in `where` (taken when the read or the write began): kept
    // only while that is still now.
    void Take(const QString &code, Where where);
    // The user gave the row a value of his own.
    void Release(const QString &code);
    // Whether the row shows the drive's value in the current life, on the content in use.
    bool Holds(const QString &code) const;

private:
    std::function<Where()> m_now;
    mutable std::mutex m_lock;
    std::map<QString, Where> m_rows;
};
