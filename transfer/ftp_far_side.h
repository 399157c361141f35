#pragma once
// The far side over FTP: the FTP client, reached through the process-wide session, which
// carries the entry's time-outs and reports the client's notices to the run's sink.
//
// From the start of Connect, the sink's network handle aborts this far side's client, so a
// rough stop also ends a connection attempt still looking up the server's name. The far side
// holds the session it reports to, so it never outlives it.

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
    // `trustFirstContact`: nobody can be asked (the unattended run), so the certificate of an
    // entry's very first TLS connection is taken even when it does not verify, for the caller
    // to pin.
    FtpFarSide(std::shared_ptr<CTransferSession> session, TransferSink& sink, bool passive,
               SocketApi& api = SocketApi::Posix(), bool trustFirstContact = false);
    ~FtpFarSide() override;

    bool IsEmulation() const override { return false; }
    std::size_t ChunkBytes() const override { return kFtpChunk; }
    bool Connect(const FarLogin& login, FarError* err) override;
    std::string TopName() const override { return {}; }
    std::string LoginResponse() const override;
    FtpTlsState TlsState() const override { return m_client->TlsState(); }
    bool ChangeFolder(const std::string& path, FarError* err) override;
    bool CreateFolder(const std::string& path, FarError* err) override;
    bool RemoveFolder(const std::string& path, FarError* err) override;
    bool DeleteFile(const std::string& path, FarError* err) override;
    bool Rename(const std::string& from, const std::string& to, FarError* err) override;
    bool TextAsBytes() const override { return m_client->UnixSystem(); }
    bool OpenRead(const std::string& path, bool text, std::int64_t offset, FarError* err) override;
    bool OpenWrite(const std::string& path, bool text, FarError* err) override;
    bool Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) override;
    bool Write(std::string_view bytes, FarError* err) override;
    std::int64_t WrittenTaken(std::int64_t written) const override;
    bool Close(FarError* err) override;
    ListedTime WrittenListedTime() const override { return m_writtenTime; }
    void Abandon() override;
    bool List(const std::string& path, std::vector<FindRecord>& out, FarError* err) override;
    bool LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) override;
    bool SetFileTime(const std::string& path, SiteTime time, FarError* err) override;

    // The transfer type of the last file opened (for the tests: text files go as ASCII unless
    // the server is a Unix system).
    TransferType LastType() const { return m_lastType; }

private:
    class Observer;

    // Records how much of the file being written the server holds, before the file goes.
    void KeepTaken();
    TransferType TypeFor(bool text) const;
    void LogSystemOnce();
    // The clock offset of the server's listings, measured once per connection: by a file just
    // sent (its listed time against the time it was sent) and, for LIST, by MDTM of a listed
    // file where the two disagree (MDTM then gives UTC). Kept in the entry's options.
    void MeasureBySent(const std::string& path, std::int64_t sentAt);
    void MeasureByMdtm(const std::string& folder, const std::vector<FindRecord>& records);
    void KeepOffset(std::int64_t measured);

    std::shared_ptr<CTransferSession> m_session;
    TransferSink& m_sink;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<FtpClient> m_client;
    std::unique_ptr<FtpTransfer> m_file;
    bool m_writing = false;
    std::int64_t m_taken = 0;  // of the last written file, once it is closed or dropped
    TransferType m_lastType = TransferType::Binary;
    bool m_systemLogged = false;
    EntryOptions* m_options = nullptr;
    std::string m_writePath;
    ListedTime m_writtenTime;  // of m_writePath, when the offset's measurement looked it up
    bool m_sentMeasured = false;
    bool m_mdtmMeasured = false;
    bool m_trustFirstContact = false;
};

// The far sides of the program: local emulation through the Drives setting, FTP otherwise.
class StandardFarSides final : public FarSideFactory {
public:
    // `api` (for the tests: a socket layer with faults) must outlive every far side made.
    // `unattended`: see FtpFarSide's trustFirstContact.
    explicit StandardFarSides(DriveMap drives, bool passive = false, SocketApi& api = SocketApi::Posix(),
                              bool unattended = false)
        : m_drives(std::move(drives)), m_passive(passive), m_api(api), m_unattended(unattended) {}
    std::unique_ptr<FarSide> Make(bool emulation, TransferSink& sink) override;
    void RunEnded() override;

private:
    DriveMap m_drives;
    bool m_passive;
    SocketApi& m_api;
    bool m_unattended;
};

}  // namespace orv
