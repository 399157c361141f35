#pragma once
// The far side over FTP: the FTP client, reached through the process-wide session, which
// carries the entry's time-outs and reports the client's notices to the run's sink.

#include <memory>
#include <string>

#include "far_side.h"
#include "ftp_client.h"
#include "local_far_side.h"

namespace orv {

class CTransferSession;

inline constexpr std::size_t kFtpChunk = 1024;

class FtpFarSide final : public FarSide {
public:
    FtpFarSide(CTransferSession& session, TransferSink& sink, bool passive);
    ~FtpFarSide() override;

    bool IsEmulation() const override { return false; }
    std::size_t ChunkBytes() const override { return kFtpChunk; }
    bool Connect(const FarLogin& login, FarError* err) override;
    std::string TopName() const override { return {}; }
    std::string LoginResponse() const override;
    bool ChangeFolder(const std::string& path, FarError* err) override;
    bool CreateFolder(const std::string& path, FarError* err) override;
    bool RemoveFolder(const std::string& path, FarError* err) override;
    bool DeleteFile(const std::string& path, FarError* err) override;
    bool Rename(const std::string& from, const std::string& to, FarError* err) override;
    bool OpenRead(const std::string& path, bool text, std::int64_t offset, FarError* err) override;
    bool OpenWrite(const std::string& path, bool text, FarError* err) override;
    bool Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) override;
    bool Write(std::string_view bytes, FarError* err) override;
    bool Close(FarError* err) override;
    void Abandon() override;
    bool List(const std::string& path, std::vector<FindRecord>& out, FarError* err) override;
    bool LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) override;
    bool SetFileTime(const std::string& path, SiteTime time, FarError* err) override;

    // The transfer type of the last file opened (for the tests: text files go as ASCII).
    TransferType LastType() const { return m_lastType; }

private:
    class Observer;

    CTransferSession& m_session;
    TransferSink& m_sink;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<FtpClient> m_client;
    std::unique_ptr<FtpTransfer> m_file;
    TransferType m_lastType = TransferType::Binary;
};

// The far sides of the program: local emulation through the Drives setting, FTP otherwise.
class StandardFarSides final : public FarSideFactory {
public:
    explicit StandardFarSides(DriveMap drives, bool passive = false)
        : m_drives(std::move(drives)), m_passive(passive) {}
    std::unique_ptr<FarSide> Make(bool emulation, TransferSink& sink) override;
    void RunEnded() override;

private:
    DriveMap m_drives;
    bool m_passive;
};

}  // namespace orv
