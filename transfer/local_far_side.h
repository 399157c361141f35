#pragma once
// Local emulation: a one-letter server URL names a folder that stands in for a server, through
// the "Drives" setting (letter -> folder, handed in by the application). Every far operation is
// the matching file-system call below that folder. Text files are stored with CR LF line ends,
// as an FTP server's ASCII type would deliver them.

#include <map>
#include <string>
#include <vector>

#include "drive_map.h"
#include "far_side.h"
#include "file_io.h"
#include "ftp_ascii.h"

namespace orv {

inline constexpr std::size_t kEmulationChunkBytes = 65536;

class LocalFarSide final : public FarSide {
public:
    explicit LocalFarSide(DriveMap drives) : m_drives(std::move(drives)) {}

    bool IsEmulation() const override { return true; }
    std::size_t ChunkBytes() const override { return kEmulationChunkBytes; }
    bool Connect(const FarLogin& login, FarError* err) override;
    std::string TopName() const override { return m_top; }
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
    void Abandon() override { (void)Close(nullptr); }
    bool List(const std::string& path, std::vector<FindRecord>& out, FarError* err) override;
    bool LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) override;
    bool SetFileTime(const std::string& path, SiteTime time, FarError* err) override;

    const std::string& CurrentFolder() const { return m_current; }

private:
    // The absolute path of `path` below the current folder; false for a path that would climb
    // above the emulated disk or names nothing.
    bool Resolve(const std::string& path, std::string& out, FarError* err) const;

    DriveMap m_drives;
    std::string m_top;      // the mapped folder
    std::string m_current;  // absolute, below m_top
    fileio::File m_file;
    bool m_text = false;
    bool m_writing = false;
    AsciiEncoder m_encoder;
    AsciiDecoder m_decoder;
    std::string m_decoded;  // text read ahead of the caller
    std::vector<char> m_raw;
    bool m_rawEnded = false;
};

}  // namespace orv
