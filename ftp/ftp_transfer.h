#pragma once
// One file transfer in progress on an open data connection.
//
// The caller streams the file in pieces of any size (the engine moves blocks of up to 1 MiB);
// small uploads are gathered and sent in large blocks, so they cost no extra system calls. While a
// transfer is open the client must not be given other commands. Every transfer ends with
// Finish() (success: the server's final reply was positive) or Cancel(); destroying an
// unfinished transfer cancels it.

#include <cstdint>
#include <string>

#include "ftp_ascii.h"
#include "ftp_control.h"
#include "socket_io.h"

namespace orv {

enum class TransferType { Ascii, Binary };

class FtpTransfer {
public:
    enum class Direction { Upload, Download };

    FtpTransfer(ControlConnection& control, TcpSocket data, Direction direction, TransferType type);
    ~FtpTransfer();
    FtpTransfer(const FtpTransfer&) = delete;
    FtpTransfer& operator=(const FtpTransfer&) = delete;

    // Upload: takes `size` bytes of the local file (converted to CR LF in ASCII type).
    [[nodiscard]] bool Write(const char* data, std::size_t size, FtpError* err);
    // Download: fills `buffer` completely unless the file ends; returns the bytes given
    // (LF line ends in ASCII type), 0 once the file has ended, -1 on failure.
    long Read(char* buffer, std::size_t capacity, FtpError* err);
    // Sends what is left, closes the data connection and reads the server's verdict.
    [[nodiscard]] bool Finish(FtpError* err);
    // Drops the data connection and brings the control connection back in step (ABOR, then a
    // NOOP whose answer marks the end of whatever the server still had to say). When that
    // fails the control connection is closed. Safe to call twice.
    void Cancel();

    std::int64_t WireBytes() const { return m_wireBytes; }  // bytes on the data connection

    // Upload: of the bytes given to Write, those the server is known to have taken: all of them
    // once Finish has succeeded; before that, those whose wire form the server's host has
    // acknowledged (bytes still in the gathering buffer or in the send queue may never arrive).
    // After a failure it stays at the last figure measured while the connection was sound.
    std::int64_t TakenBytes();

private:
    bool Flush(FtpError* err);
    bool FillInput(FtpError* err);

    static constexpr std::size_t kSendBlock = std::size_t{256} * 1024;

    ControlConnection& m_control;
    TcpSocket m_data;
    Direction m_direction;
    TransferType m_type;
    bool m_done = false;
    bool m_ended = false;      // download: the server closed the data connection
    std::string m_buffer;      // upload: bytes to send; download: bytes received, not yet given
    std::size_t m_offset = 0;  // download: first byte of m_buffer not yet given
    AsciiEncoder m_encoder;
    AsciiDecoder m_decoder;
    std::int64_t m_wireBytes = 0;
    std::int64_t m_givenBytes = 0;    // upload: bytes given to Write
    std::int64_t m_flushedGiven = 0;  // upload: of those, bytes whose wire form is in the send queue
    std::int64_t m_taken = 0;         // upload: the last TakenBytes figure
    bool m_broken = false;            // upload: a send failed; the queue says nothing any more
    bool m_confirmed = false;         // upload: the server's final reply was positive
};

}  // namespace orv
