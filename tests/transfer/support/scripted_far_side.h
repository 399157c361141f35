#pragma once
// A far side that plays a script: it records every call, holds a small set of remote entries,
// fails the writes of chosen paths once, and can freeze in the middle of a write, as a server
// that stops answering. Closing its network handle (a rough stop) ends the freeze unless the
// script says the far side ignores it; Release() ends it in any case.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "far_side.h"
#include "transfer_sink.h"

namespace orv::enginetest {

struct FarScript {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> calls;
    std::map<std::string, FindRecord> entries;  // path -> record (its name is the last part)
    std::set<std::string> failWriteOnce;        // OpenWrite of these paths fails, once each
    std::map<std::string, FarError> failList;   // List of these folders fails so
    bool freezeInWrite = false;
    std::int64_t failWriteAfter = -1;  // a write that would pass this many bytes fails
    std::int64_t written = 0;
    std::int64_t failReadAfter = -1;  // -1: every far file reads empty; else reads fail past it
    std::int64_t read = 0;
    bool ignoreClose = false;
    bool frozen = false;
    bool released = false;
    int alive = 0;  // far sides not yet destroyed

    void Record(std::string call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    bool Frozen() {
        std::lock_guard<std::mutex> lock(mutex);
        return frozen;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
    // Waits until every far side made from this script is gone (a detached worker has ended).
    bool WaitAllGone(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return alive == 0; });
    }
    void AddFolder(const std::string& path) { Add(path, true, 0); }
    void AddFile(const std::string& path, std::int64_t size, std::uint32_t attributes = 0) {
        Add(path, false, size).attributes |= attributes;
    }
    void AddLink(const std::string& path, const std::string& target) {
        Add(path, false, 0).linkTarget = target;
    }

private:
    FindRecord& Add(const std::string& path, bool folder, std::int64_t size) {
        FindRecord record;
        record.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        record.attributes = folder ? std::uint32_t{FA_DIRECTORY} : std::uint32_t{0};
        record.size = size;
        record.modified = 1650000000;
        return entries[path] = record;
    }
};

class ScriptedFarSide final : public FarSide {
public:
    ScriptedFarSide(std::shared_ptr<FarScript> script, TransferSink& sink)
        : m_script(std::move(script)), m_sink(sink) {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        ++m_script->alive;
    }
    ~ScriptedFarSide() override {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        --m_script->alive;
        m_script->cv.notify_all();
    }

    bool IsEmulation() const override { return false; }
    std::size_t ChunkBytes() const override { return 1024; }
    bool Connect(const FarLogin& login, FarError* err) override {
        // A connection that sees the stop before its login is never made, so it is not recorded.
        if (login.beforeLogin && !login.beforeLogin()) return false;
        m_script->Record("connect " + login.user);
        m_sink.SetNetHandle(std::make_shared<Handle>(m_script));
        (void)err;
        return true;
    }
    std::string TopName() const override { return {}; }
    bool ChangeFolder(const std::string& path, FarError*) override { return Call("cd " + path); }
    bool CreateFolder(const std::string& path, FarError*) override { return Call("mkdir " + path); }
    bool RemoveFolder(const std::string& path, FarError*) override { return Call("rmdir " + path); }
    bool DeleteFile(const std::string& path, FarError*) override { return Call("delete " + path); }
    bool Rename(const std::string& from, const std::string& to, FarError*) override {
        return Call("rename " + from + " " + to);
    }
    bool OpenRead(const std::string& path, bool, std::int64_t, FarError*) override {
        return Call("get " + path);
    }
    bool OpenWrite(const std::string& path, bool, FarError* err) override {
        m_script->Record("put " + path);
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (m_script->failWriteOnce.erase(path)) {
            err->text = "553 cannot store " + path;
            err->code = 553;
            return false;
        }
        return true;
    }
    bool Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) override {
        got = 0;
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (m_script->failReadAfter < 0) return true;
        if (m_script->read + static_cast<std::int64_t>(max) > m_script->failReadAfter) {
            err->text = "426 connection closed; transfer aborted";
            return false;
        }
        std::fill_n(buffer, max, 'x');
        got = max;
        m_script->read += static_cast<std::int64_t>(max);
        return true;
    }
    bool Write(std::string_view bytes, FarError* err) override {
        std::unique_lock<std::mutex> lock(m_script->mutex);
        const std::int64_t total = m_script->written + static_cast<std::int64_t>(bytes.size());
        if (m_script->failWriteAfter >= 0 && total > m_script->failWriteAfter) {
            err->text = "426 connection closed; transfer aborted";
            return false;
        }
        m_script->written = total;
        if (!m_script->freezeInWrite) return true;
        m_script->frozen = true;
        m_script->cv.notify_all();
        m_script->cv.wait(lock, [this] { return m_script->released; });
        err->text = "connection aborted";
        return false;
    }
    bool Close(FarError*) override { return true; }
    void Abandon() override {}
    bool List(const std::string& path, std::vector<FindRecord>& out, FarError* err) override {
        m_script->Record("list " + path);
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (const auto failed = m_script->failList.find(path); failed != m_script->failList.end()) {
            if (err) *err = failed->second;
            return false;
        }
        const std::string prefix = path.empty() ? std::string() : path + "/";
        for (const auto& [p, record] : m_script->entries)
            if (p.compare(0, prefix.size(), prefix) == 0 && p.find('/', prefix.size()) == std::string::npos)
                out.push_back(record);
        return true;
    }
    bool LookUp(const std::string& path, FindRecord& out, bool& found, FarError*) override {
        m_script->Record("lookup " + path);
        std::lock_guard<std::mutex> lock(m_script->mutex);
        const auto it = m_script->entries.find(path);
        found = it != m_script->entries.end();
        if (found) out = it->second;
        return true;
    }
    bool SetFileTime(const std::string&, SiteTime, FarError*) override { return false; }

private:
    // The network handle: closing it ends a freeze, unless the script ignores it.
    class Handle final : public NetHandle {
    public:
        explicit Handle(std::shared_ptr<FarScript> script) : m_script(std::move(script)) {}
        void Close() override {
            m_script->Record("handle closed");
            bool ignore = false;
            {
                std::lock_guard<std::mutex> lock(m_script->mutex);
                ignore = m_script->ignoreClose;
            }
            if (!ignore) m_script->Release();
        }

    private:
        std::shared_ptr<FarScript> m_script;
    };

    bool Call(std::string call) {
        m_script->Record(std::move(call));
        return true;
    }

    std::shared_ptr<FarScript> m_script;
    TransferSink& m_sink;
};

class ScriptedFarSides final : public FarSideFactory {
public:
    explicit ScriptedFarSides(std::shared_ptr<FarScript> script) : m_script(std::move(script)) {}
    std::unique_ptr<FarSide> Make(bool, TransferSink& sink) override {
        return std::make_unique<ScriptedFarSide>(m_script, sink);
    }

private:
    std::shared_ptr<FarScript> m_script;
};

}  // namespace orv::enginetest
