#pragma once
// A fresh directory for one test, removed with everything in it when the object goes away.
// Links inside are removed, never followed.
//
//     TempDir dir;
//     dir.Write("site/index.htm", "<html>");
//     dir.Link("/elsewhere", "site/docs.lnk");

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::test {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvesta-test-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Absolute path of `rel` inside the directory ("" gives the directory itself).
    std::string operator/(std::string_view rel) const {
        return rel.empty() ? m_path : m_path + "/" + std::string(rel);
    }

    // Creates `rel` (and its parent folders).
    void MakeDir(std::string_view rel) const { std::filesystem::create_directories(*this / rel); }

    // Writes a file (creating its parent folders), replacing any previous one.
    void Write(std::string_view rel, std::string_view content) const {
        const std::filesystem::path p = *this / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + p.string());
    }

    // Creates the symbolic link `rel` pointing to `target` (taken as it is).
    void Link(const std::string& target, std::string_view rel) const {
        const std::filesystem::path p = *this / rel;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
    }

    // Sets the last-write time of `rel` (seconds since 1970), without following a link.
    void SetTime(std::string_view rel, std::int64_t seconds) const {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        if (utimensat(AT_FDCWD, (*this / rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            throw std::runtime_error("cannot set the time of " + std::string(rel));
        }
    }

private:
    std::string m_path;
};

}  // namespace orv::test
