/*
 * Adds itself as a glog sink for as long as it lives and keeps the text of each message sent to
 * it, so a test can ask whether, or how often, some text was logged; a mutex guards the list
 * because workers can log while the test reads.
 */
#pragma once
// The log lines written while a test looks.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

// Collects the informational lines written while it lives.
class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    using google::LogSink::send;
    void send(google::LogSeverity, const char *, const char *, int,
              const google::LogMessageTime &, const char *message, size_t length) override
    {
        std::lock_guard lock(m_mx);
        // Only the message text is kept; severity, file, line and time are dropped.
        m_lines.emplace_back(message, length);
    }
    bool Contains(const std::string &text) const
    {
        std::lock_guard lock(m_mx);
        for (const auto &l : m_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    int Count(const std::string &text) const
    {
        std::lock_guard lock(m_mx);
        // Counts lines, not occurrences: a line holding the text twice adds one, so lines "a b a"
        // and "c" give Count("a") == 1.
        int n = 0;
        for (const auto &l : m_lines)
            n += l.find(text) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex m_mx;
    std::vector<std::string> m_lines;
};
