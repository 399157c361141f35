#pragma once
// An FtpObserver that keeps everything it is told, for the tests to read (thread-safe: the
// client may report from a thread other than the test's).

#include <mutex>
#include <string>
#include <vector>

#include "ftp_status.h"

namespace orv::test {

class RecordingObserver : public FtpObserver {
public:
    void OnNotice(const FtpNoticeInfo& notice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(notice);
    }
    void OnLog(std::string_view line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.emplace_back(line);
    }
    std::vector<FtpNoticeInfo> Notices() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    std::string Log() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const auto& l : m_log) all += l + "\n";
        return all;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<FtpNoticeInfo> m_notices;
    std::vector<std::string> m_log;
};

}  // namespace orv::test
