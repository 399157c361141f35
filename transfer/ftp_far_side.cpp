#include "ftp_far_side.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "entry_options.h"
#include "far_clock.h"
#include "texts.h"
#include "transfer_session.h"
#include "transfer_sink.h"
#include "transfer_worker.h"

namespace orv {

namespace {

constexpr int kTextUnixServer = 880;
constexpr int kTextOtherServer = 881;
constexpr int kTextClockOffset = 882;
constexpr int kTextClockWrong = 883;

// "+05:30", "-03:00", "+00:00".
std::string FormatOffset(std::int64_t seconds) {
    const std::int64_t minutes = std::llabs(seconds) / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", seconds < 0 ? '-' : '+',
                  static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return text;
}

// A failure of the client: its text goes to the log; the code is any nonzero value (106 when
// the client gave no text).
bool ClientFailed(const FtpError& error, FarError* err) {
    if (err) {
        err->code = kErrorClient;
        err->text = error.text;
        err->certificateSha256 = error.certificateSha256;
        err->loginRefused = error.loginRefused;
    }
    return false;
}

}  // namespace

// Notices of this far side's client go to the session, which reports them to its dialog only
// while that is still this run's sink: a late notice of an abandoned worker reaches no one.
class FtpFarSide::Observer final : public FtpObserver {
public:
    Observer(CTransferSession& session, TransferSink& sink) : m_session(session), m_sink(sink) {}
    void OnNotice(const FtpNoticeInfo& notice) override { m_session.Report(&m_sink, notice); }
    void OnLog(std::string_view line) override { m_session.ReportLog(&m_sink, line); }

private:
    CTransferSession& m_session;
    TransferSink& m_sink;
};

FtpFarSide::FtpFarSide(std::shared_ptr<CTransferSession> session, TransferSink& sink, bool passive,
                       SocketApi& api, bool trustFirstContact)
    : m_session(std::move(session)),
      m_sink(sink),
      m_observer(std::make_unique<Observer>(*m_session, sink)),
      m_trustFirstContact(trustFirstContact) {
    m_client = std::make_unique<FtpClient>(m_observer.get(), api);
    m_client->SetPassive(passive);
}

FtpFarSide::~FtpFarSide() {
    m_file.reset();
    m_client->Quit();
    m_session->ReleaseDialog(&m_sink);
}

bool FtpFarSide::Connect(const FarLogin& login, FarError* err) {
    FtpServerAddress where;
    if (!ParseServerUrl(WithFtpScheme(login.serverUrl), &where)) {
        if (err) err->code = kErrorBadUrl;
        return false;
    }
    m_session->SetDialog(&m_sink);
    m_session->SetTimeouts(login.timeoutSeconds);
    const CTransferSession::Timeouts t = m_session->CurrentTimeouts();
    FtpTimeouts timeouts;
    timeouts.connectMs = t.connectMs;
    timeouts.sendMs = t.controlSendMs;
    timeouts.receiveMs = t.controlReceiveMs;
    m_client->SetTimeouts(timeouts);
    // A rough stop closes this handle: from now on it aborts the client, whose first Connect
    // then fails at once. A stop that closed the handle before it was set is seen just below.
    m_sink.SetNetHandle(ClientNetHandle(m_client->AbortHandle()));
    if (login.beforeLogin && !login.beforeLogin()) return false;
    m_options = login.options;
    m_sentMeasured = false;
    m_mdtmMeasured = false;
    m_client->SetListingOffset(m_options && m_options->clockOffsetKnown ? m_options->clockOffsetSeconds : 0);
    FtpTlsOptions tls = login.tls;
    tls.trustFirstContact = m_trustFirstContact;
    m_client->SetTls(tls);
    FtpError error;
    if (!m_client->Connect(where, &error) || !m_client->Login(login.user, login.password, &error))
        return ClientFailed(error, err);
    LogSystemOnce();
    return true;
}

void FtpFarSide::LogSystemOnce() {
    if (m_systemLogged) return;
    m_systemLogged = true;
    const std::string& system = m_client->SystemReplyText();
    const int id = m_client->UnixSystem() ? kTextUnixServer : kTextOtherServer;
    m_session->ReportLog(&m_sink, FormatText(LoadText(id), system.empty() ? std::string("?") : system));
}

TransferType FtpFarSide::TypeFor(bool text) const {
    return text && !m_client->UnixSystem() ? TransferType::Ascii : TransferType::Binary;
}

std::string FtpFarSide::LoginResponse() const {
    return m_client->LoginReplyText();
}

bool FtpFarSide::ChangeFolder(const std::string& path, FarError* err) {
    FtpError error;
    return m_client->ChangeDir(path, &error) || ClientFailed(error, err);
}

bool FtpFarSide::CreateFolder(const std::string& path, FarError* err) {
    FtpError error;
    return m_client->MakeDir(path, &error) || ClientFailed(error, err);
}

bool FtpFarSide::RemoveFolder(const std::string& path, FarError* err) {
    FtpError error;
    return m_client->RemoveDir(path, &error) || ClientFailed(error, err);
}

bool FtpFarSide::DeleteFile(const std::string& path, FarError* err) {
    FtpError error;
    return m_client->Delete(path, &error) || ClientFailed(error, err);
}

bool FtpFarSide::Rename(const std::string& from, const std::string& to, FarError* err) {
    FtpError error;
    return m_client->Rename(from, to, &error) || ClientFailed(error, err);
}

bool FtpFarSide::OpenRead(const std::string& path, bool text, std::int64_t offset, FarError* err) {
    Abandon();
    m_lastType = TypeFor(text);
    FtpError error;
    m_file = m_client->OpenDownload(path, m_lastType, offset, &error);
    return m_file != nullptr || ClientFailed(error, err);
}

bool FtpFarSide::OpenWrite(const std::string& path, bool text, FarError* err) {
    Abandon();
    m_lastType = TypeFor(text);
    m_taken = 0;
    m_writePath = path;
    m_writtenTime = {};
    FtpError error;
    m_file = m_client->OpenUpload(path, m_lastType, 0, &error);
    m_writing = m_file != nullptr;
    return m_file != nullptr || ClientFailed(error, err);
}

std::int64_t FtpFarSide::WrittenTaken(std::int64_t written) const {
    const std::int64_t taken = m_file && m_writing ? m_file->TakenBytes() : m_taken;
    return std::min(taken, written);
}

void FtpFarSide::KeepTaken() {
    if (m_file && m_writing) m_taken = m_file->TakenBytes();
    m_writing = false;
}

bool FtpFarSide::Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) {
    got = 0;
    if (!m_file) return ClientFailed(FtpError{FtpErrorKind::BadArgument, 0, "no file open", {}}, err);
    FtpError error;
    const long n = m_file->Read(buffer, max, &error);
    if (n < 0) return ClientFailed(error, err);
    got = static_cast<std::size_t>(n);
    return true;
}

bool FtpFarSide::Write(std::string_view bytes, FarError* err) {
    if (!m_file) return ClientFailed(FtpError{FtpErrorKind::BadArgument, 0, "no file open", {}}, err);
    FtpError error;
    return m_file->Write(bytes.data(), bytes.size(), &error) || ClientFailed(error, err);
}

bool FtpFarSide::Close(FarError* err) {
    if (!m_file) return true;
    FtpError error;
    const bool written = m_writing;
    const bool ok = m_file->Finish(&error);
    const std::int64_t closedAt = static_cast<std::int64_t>(std::time(nullptr));
    KeepTaken();
    m_file.reset();
    if (!ok) return ClientFailed(error, err);
    if (written && !m_sentMeasured) MeasureBySent(m_writePath, closedAt);
    return true;
}

void FtpFarSide::KeepOffset(std::int64_t measured) {
    if (!m_options) return;
    const std::int64_t offset = RoundClockOffset(measured);
    if (std::llabs(offset) > kMaxClockOffset) {
        // A clock that far off says nothing of the zone; the dates are compared as they are.
        m_session->ReportLog(&m_sink, FormatText(LoadText(kTextClockWrong), FormatOffset(offset)));
        return;
    }
    m_client->SetListingOffset(offset);
    if (m_options->clockOffsetKnown && m_options->clockOffsetSeconds == offset) return;
    m_options->clockOffsetKnown = true;
    m_options->clockOffsetSeconds = offset;
    m_session->ReportLog(&m_sink, FormatText(LoadText(kTextClockOffset), FormatOffset(offset)));
}

void FtpFarSide::MeasureBySent(const std::string& path, std::int64_t sentAt) {
    m_sentMeasured = true;
    if (!m_options) return;
    FindRecord record;
    bool found = false;
    FtpError ignored;
    // A lookup that fails leaves the offset as it was; the next command meets the failure.
    if (!m_client->Lookup(path, &record, &found, &ignored) || !found) return;
    // The same answer dates the copy for the conflict check of a later run.
    if (record.modified != 0 && record.resolution > 0 && !record.IsFolder())
        m_writtenTime = ListedTime{record.modified, record.resolution};
    if (record.resolution > 60) return;
    KeepOffset(record.modified - sentAt);
}

void FtpFarSide::MeasureByMdtm(const std::string& folder, const std::vector<FindRecord>& records) {
    if (!m_options || !m_client->Features().mdtm) return;
    const auto file = std::find_if(records.begin(), records.end(), [](const FindRecord& r) {
        return !r.IsFolder() && !r.IsLink() && r.resolution <= 60;
    });
    if (file == records.end()) return;
    m_mdtmMeasured = true;
    std::int64_t utc = 0;
    FtpError ignored;
    if (!m_client->ModificationTime(folder.empty() ? file->name : folder + "/" + file->name, &utc, &ignored))
        return;
    // Equal times say nothing: both may be UTC, or both local (vsftpd, pyftpdlib with local times).
    if (RoundClockOffset(file->modified - utc) != 0) KeepOffset(file->modified - utc);
}

void FtpFarSide::Abandon() {
    if (!m_file) return;
    KeepTaken();
    m_file->Cancel();
    m_file.reset();
}

bool FtpFarSide::List(const std::string& path, std::vector<FindRecord>& out, FarError* err) {
    FtpError error;
    out.clear();
    if (m_client->List(path, &out, &error)) {
        if (!m_mdtmMeasured && !m_client->Features().mlst) MeasureByMdtm(path, out);
        return true;
    }
    // Only the server's own "no such folder" or "cannot list it" counts as an empty folder: 450
    // or 550, and 501, which pyftpdlib gives for MLSD of a missing folder ("No such directory").
    const int code = error.kind == FtpErrorKind::Reply ? error.replyCode : 0;
    if (err) err->missing = code == 450 || code == 550 || code == 501;
    return ClientFailed(error, err);
}

bool FtpFarSide::LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) {
    FtpError error;
    found = false;
    return m_client->Lookup(path, &out, &found, &error) || ClientFailed(error, err);
}

bool FtpFarSide::SetFileTime(const std::string& /*path*/, SiteTime /*time*/, FarError* err) {
    // A server keeps its own dates; only local emulation copies the local one.
    return ClientFailed(FtpError{FtpErrorKind::BadArgument, 0, {}, {}}, err);
}

std::unique_ptr<FarSide> StandardFarSides::Make(bool emulation, TransferSink& sink) {
    if (emulation) return std::make_unique<LocalFarSide>(m_drives);
    std::shared_ptr<CTransferSession> session = CTransferSession::Shared(true);
    if (!session) return nullptr;
    return std::make_unique<FtpFarSide>(std::move(session), sink, m_passive, m_api, m_unattended);
}

void StandardFarSides::RunEnded() {
    if (CTransferSession* session = CTransferSession::Get(false)) session->SetDialog(nullptr);
}

}  // namespace orv
