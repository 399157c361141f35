#pragma once
// The object archive in which the snapshot file stores a site tree.
//
// Little-endian integers and doubles; strings with a variable-width length prefix (below 255:
// one byte; up to 0xFFFD: 0xFF and 16 bits; longer: 0xFF, 0xFFFF and 32 bits). An object is
// preceded by its class: the first time as the tag 0xFFFF, the 16-bit schema and the 16-bit
// length and characters of the class name, afterwards as 0x8000 + the class's index. Classes
// and objects draw their indexes from one counter that starts at 1, class first. An index of
// 0x7FFF or more is written as the tag 0x7FFF and 32 bits (0x80000000 + index for a class).
//
// The reader trusts nothing in its input: every length and count is checked against the bytes
// that are left before anything is allocated, nesting is capped at kMaxSnapshotDepth, and the
// first fault makes every later read fail, so a damaged file gives a clean failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tree.h"

namespace orv {

inline constexpr std::uint16_t kSnapshotSchema = 1;
// Deeper trees are neither written nor read, so the recursion of the tree's own serialization
// stays far from the stack's end; local paths are no deeper than this in practice.
inline constexpr int kMaxSnapshotDepth = 1000;
// The smallest child object: a class reference, an empty path, date, size and flags.
inline constexpr std::size_t kMinObjectBytes = 2 + 1 + 4 + 8 + 4;

class SnapshotWriter {
public:
    void WriteU8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteF64(double v);
    void WriteString(std::string_view s);

    // Writes `node` as an object: its class tag, then node.Store(*this). A tree deeper than
    // kMaxSnapshotDepth makes the writer fail.
    void WriteObject(const memofik& node);

    bool Failed() const { return m_failed; }
    const std::string& Bytes() const { return m_out; }

private:
    void WriteClass(std::string_view name);
    // The next index of the shared counter.
    std::uint32_t NextIndex();

    std::string m_out;
    std::uint32_t m_nextIndex = 1;
    std::vector<std::pair<std::string, std::uint32_t>> m_classes;
    int m_depth = 0;
    bool m_failed = false;
};

class SnapshotReader {
public:
    using Progress = std::function<void(std::string_view)>;
    // `data` must outlive the reader. `progress` (may be empty) gets each folder's path once
    // the folder is read.
    explicit SnapshotReader(std::string_view data, Progress progress = {});

    [[nodiscard]] bool ReadU8(std::uint8_t& v);
    [[nodiscard]] bool ReadU16(std::uint16_t& v);
    [[nodiscard]] bool ReadU32(std::uint32_t& v);
    [[nodiscard]] bool ReadI32(std::int32_t& v);
    [[nodiscard]] bool ReadF64(double& v);
    [[nodiscard]] bool ReadString(std::string& s);
    // A 32-bit count of items each at least `minItemBytes` long; fails when they cannot all fit
    // in what is left.
    [[nodiscard]] bool ReadCount(std::uint32_t& n, std::size_t minItemBytes);

    // Reads one object (class tag, then its Load). Null on any failure, including a null
    // object, a reference to an object already read (a tree shares no node), an unknown class
    // name or a schema other than 1.
    std::unique_ptr<memofik> ReadObject();

    // Records the first failure; always returns false.
    bool Fail(std::string why);
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }
    std::size_t Left() const { return m_data.size() - m_pos; }

    // Called by a folder once it and its children are read.
    void FolderLoaded(const memodir& folder) {
        if (m_progress) m_progress(folder.m_path);
    }

private:
    enum class ClassKind : std::uint8_t { File, Folder };
    bool Take(std::size_t n, const char*& bytes);
    bool ReadClass(ClassKind& kind);

    std::string_view m_data;
    std::size_t m_pos = 0;
    Progress m_progress;
    std::uint32_t m_nextIndex = 1;
    std::vector<std::pair<std::uint32_t, ClassKind>> m_classes;
    int m_depth = 0;
    bool m_failed = false;
    std::string m_error;
};

// True when `path` can name a node: no NUL, no empty, "." or ".." component between its '/'
// ('\' is an ordinary character), so that no stored path can reach outside the entry's local
// folder. The root's empty path is allowed.
bool IsSafeNodePath(std::string_view path);

}  // namespace orv
