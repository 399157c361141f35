#include "ftp_transfer.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr int kAbortReplyLimitMs = 10000;  // ABOR answers come at once when they come at all
constexpr int kCloseLimitMs = 10000;        // the server ends a finished upload's connection at once

}  // namespace

FtpTransfer::FtpTransfer(ControlConnection& control, TcpSocket data, Direction direction, TransferType type)
    : m_control(control), m_data(std::move(data)), m_direction(direction), m_type(type) {
    if (m_direction == Direction::Upload) m_buffer.reserve(kSendBlock + 4096);
}

FtpTransfer::~FtpTransfer() {
    if (!m_done) Cancel();
}

bool FtpTransfer::Flush(FtpError* err) {
    if (m_buffer.empty()) return true;
    if (!m_data.SendAll(m_buffer.data(), m_buffer.size(), m_control.Timeouts().sendMs, err)) {
        m_broken = true;
        return false;
    }
    m_wireBytes += static_cast<std::int64_t>(m_buffer.size());
    m_flushedGiven = m_givenBytes;  // the buffer holds everything given and not yet sent
    m_buffer.clear();
    return true;
}

bool FtpTransfer::Write(const char* data, std::size_t size, FtpError* err) {
    if (m_done || m_direction != Direction::Upload)
        return Fail(err, FtpErrorKind::BadArgument, "not an open upload");
    m_givenBytes += static_cast<std::int64_t>(size);
    if (m_type == TransferType::Ascii) {
        m_encoder.Convert(std::string_view(data, size), &m_buffer);
    } else if (m_buffer.empty() && size >= kSendBlock) {
        // Large writes go straight out, without a copy.
        if (!m_data.SendAll(data, size, m_control.Timeouts().sendMs, err)) {
            m_broken = true;
            return false;
        }
        m_wireBytes += static_cast<std::int64_t>(size);
        m_flushedGiven = m_givenBytes;
        return true;
    } else {
        m_buffer.append(data, size);
    }
    return m_buffer.size() < kSendBlock || Flush(err);
}

std::int64_t FtpTransfer::TakenBytes() {
    if (m_confirmed) return m_givenBytes;
    std::int64_t unsent = 0;
    if (!m_broken && !m_done && m_data.UnsentBytes(&unsent)) {
        // A given byte is one or two wire bytes, so the unsent wire bytes stand for at most as
        // many given ones: what is left is a figure the server has surely taken.
        m_taken = std::max(m_taken, std::max<std::int64_t>(0, m_flushedGiven - unsent));
    }
    return m_taken;
}

bool FtpTransfer::FillInput(FtpError* err) {
    char chunk[64 * 1024];
    const long n = m_data.Receive(chunk, sizeof chunk, m_control.Timeouts().receiveMs, err);
    if (n < 0) return false;
    if (m_offset > 0) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    if (n == 0) {
        m_ended = true;
        if (m_type == TransferType::Ascii) m_decoder.Finish(&m_buffer);
        return true;
    }
    m_wireBytes += n;
    if (m_type == TransferType::Ascii) {
        m_decoder.Convert(std::string_view(chunk, static_cast<std::size_t>(n)), &m_buffer);
    } else {
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

long FtpTransfer::Read(char* buffer, std::size_t capacity, FtpError* err) {
    if (m_done || m_direction != Direction::Download) {
        return Fail(err, FtpErrorKind::BadArgument, "not an open download"), -1;
    }
    std::size_t given = 0;
    auto giveBuffered = [&] {
        const std::size_t n = std::min(capacity - given, m_buffer.size() - m_offset);
        std::memcpy(buffer + given, m_buffer.data() + m_offset, n);
        m_offset += n;
        given += n;
    };
    giveBuffered();
    while (given < capacity && !m_ended) {
        if (m_type == TransferType::Binary) {
            // Binary bytes need no decoding: they go straight into the caller's buffer.
            const long n =
                m_data.Receive(buffer + given, capacity - given, m_control.Timeouts().receiveMs, err);
            if (n < 0) return -1;
            if (n == 0) {
                m_ended = true;
                break;
            }
            m_wireBytes += n;
            given += static_cast<std::size_t>(n);
        } else {
            if (!FillInput(err)) return -1;
            giveBuffered();
        }
    }
    return static_cast<long>(given);
}

bool FtpTransfer::Finish(FtpError* err) {
    if (m_done) return Fail(err, FtpErrorKind::BadArgument, "transfer already ended");
    if (m_direction == Direction::Upload) {
        if (!Flush(err)) {
            Cancel();
            return false;
        }
        (void)TakenBytes();  // the last figure before the end of the file is sent
    } else if (!m_ended || m_offset < m_buffer.size()) {
        Cancel();
        return Fail(err, FtpErrorKind::BadArgument, "download finished before its end");
    }
    if (m_direction == Direction::Upload) {
        // The end of the file for the server; under TLS it is told so, else it may take the
        // end of the connection for a cut. A failure here shows in the server's verdict.
        FtpError ignored;
        (void)m_data.CloseSending(std::min(m_control.Timeouts().sendMs, kCloseLimitMs), &ignored);
    } else {
        m_data.Close();
    }
    m_done = true;
    FtpReply reply;
    if (!m_control.Read(&reply, err)) return false;
    if (!reply.Positive()) return Fail(err, FtpErrorKind::Reply, reply.text, reply.code);
    m_confirmed = true;
    return true;
}

void FtpTransfer::Cancel() {
    if (m_done) return;
    m_done = true;
    // What is still queued would only keep the server busy before it reads the ABOR.
    m_data.Discard();
    if (!m_control.IsOpen()) return;
    FtpTimeouts saved = m_control.Timeouts();
    FtpTimeouts brief = saved;
    brief.receiveMs = std::min(saved.receiveMs, kAbortReplyLimitMs);
    m_control.SetTimeouts(brief);
    FtpError ignored;
    bool inStep = m_control.Send("ABOR", &ignored) && m_control.Send("NOOP", &ignored);
    while (inStep) {
        FtpReply reply;
        if (!m_control.Read(&reply, &ignored)) {
            inStep = false;
            break;
        }
        if (reply.code == 200) break;  // the NOOP's answer: nothing stale is left before it
    }
    m_control.SetTimeouts(saved);
    if (!inStep) m_control.Close();
}

}  // namespace orv
