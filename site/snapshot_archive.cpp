/*
 * Encodes and decodes the snapshot's low-byte-first numbers, length-prefixed strings and tagged
 * objects. Writer and reader each number classes and objects with one running counter in file
 * order; both must advance it at the same points, or later class references would not resolve.
 * WriteObject and ReadObject recurse through the nodes' Store and Load under the same depth limit.
 * Failures latch: the writer sets a flag to be asked for at the end, and the reader keeps its
 * first message and refuses further reads.
 */
#include "snapshot_archive.h"

#include <cstring>

namespace orv {

namespace {

constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
// The high bit marks a reference to a class already described and the low 15 bits hold its index,
// so index 5 is stored as 0x8005.
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Highest index the 32-bit form can carry for a class.
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFEu;

constexpr std::string_view kFileClass = "memofik";
constexpr std::string_view kFolderClass = "memodir";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer

void SnapshotWriter::WriteU16(std::uint16_t v) {
    WriteU8(static_cast<std::uint8_t>(v));
    WriteU8(static_cast<std::uint8_t>(v >> 8));
}

void SnapshotWriter::WriteU32(std::uint32_t v) {
    WriteU16(static_cast<std::uint16_t>(v));
    WriteU16(static_cast<std::uint16_t>(v >> 16));
}

void SnapshotWriter::WriteF64(double v) {
    std::uint64_t bits = 0;
    // Copies the bit pattern, so the value comes back exactly, without rounding.
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(static_cast<std::uint32_t>(bits));
    WriteU32(static_cast<std::uint32_t>(bits >> 32));
}

void SnapshotWriter::WriteString(std::string_view s) {
    // The length takes 1, 3 or 7 bytes: 254 is FE, 300 is FF 2C 01, and 70000 is FF FF FF 70 11 01
    // 00. The middle form stops at 0xFFFD because the reader takes 0xFFFE for a wide-character
    // string and 0xFFFF for the long form.
    if (s.size() < 0xFF) {
        WriteU8(static_cast<std::uint8_t>(s.size()));
    } else if (s.size() <= 0xFFFD) {
        WriteU8(0xFF);
        WriteU16(static_cast<std::uint16_t>(s.size()));
    } else {
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        if (s.size() > 0xFFFFFFFEu) {
            m_failed = true;
            return;
        }
        WriteU32(static_cast<std::uint32_t>(s.size()));
    }
    m_out.append(s);
}

std::uint32_t SnapshotWriter::NextIndex() {
    if (m_nextIndex > kMaxIndex) m_failed = true;
    return m_nextIndex++;
}

void SnapshotWriter::WriteClass(std::string_view name) {
    for (const auto& [known, index] : m_classes) {
        if (known != name) continue;
        // In the short form index 0x7FFF would become 0xFFFF, the tag of a new class, so the
        // 32-bit form starts there.
        if (index < kBigObjectTag) {
            WriteU16(static_cast<std::uint16_t>(kClassTag | index));
        } else {
            WriteU16(kBigObjectTag);
            WriteU32(kBigClassTag | index);
        }
        return;
    }
    // A class takes an index of its own ahead of its first object. If the root's class gets n, the
    // root is n+1, the class of a first file below it n+2 and that file n+3; a second file refers
    // back to n+2 and becomes n+4.
    m_classes.emplace_back(std::string(name), NextIndex());
    WriteU16(kNewClassTag);
    WriteU16(kSnapshotSchema);
    WriteU16(static_cast<std::uint16_t>(name.size()));
    m_out.append(name);
}

void SnapshotWriter::WriteObject(const memofik& node) {
    if (m_failed) return;
    if (m_depth >= kMaxSnapshotDepth) {
        m_failed = true;
        return;
    }
    // The class is the object's kind, never its flags: the reader takes a memodir's children
    // after its own data, and a memofik has none.
    WriteClass(dynamic_cast<const memodir*>(&node) != nullptr ? kFolderClass : kFileClass);
    (void)NextIndex();
    // Store calls WriteObject again for the children, so m_depth is the number of objects now open
    // around the one being written.
    ++m_depth;
    node.Store(*this);
    --m_depth;
}

// ---------------------------------------------------------------------------------------------
// Reader

SnapshotReader::SnapshotReader(std::string_view data, Progress progress)
    : m_data(data), m_progress(std::move(progress)) {}

bool SnapshotReader::Fail(std::string why) {
    // Outer levels fail again while the recursion unwinds; keeping the first message preserves the
    // real cause and its position.
    if (!m_failed) {
        m_failed = true;
        m_error = std::move(why) + " at byte " + std::to_string(m_pos);
    }
    return false;
}

bool SnapshotReader::Take(std::size_t n, const char*& bytes) {
    if (m_failed) return false;
    // Comparing with what is left avoids the sum m_pos + n, which could wrap around for a damaged
    // length.
    if (n > Left()) return Fail("unexpected end of the snapshot");
    bytes = m_data.data() + m_pos;
    m_pos += n;
    return true;
}

bool SnapshotReader::ReadU8(std::uint8_t& v) {
    const char* p = nullptr;
    if (!Take(1, p)) return false;
    v = static_cast<std::uint8_t>(p[0]);
    return true;
}

bool SnapshotReader::ReadU16(std::uint16_t& v) {
    const char* p = nullptr;
    if (!Take(2, p)) return false;
    // char may be signed, so each byte is made unsigned first; otherwise one from 0x80 up would
    // fill the higher bits with ones.
    v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
    return true;
}

bool SnapshotReader::ReadU32(std::uint32_t& v) {
    const char* p = nullptr;
    if (!Take(4, p)) return false;
    v = 0;
    // Goes from the last byte down, so 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(p[i]);
    return true;
}

bool SnapshotReader::ReadI32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!ReadU32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool SnapshotReader::ReadF64(double& v) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!ReadU32(low) || !ReadU32(high)) return false;
    const std::uint64_t bits = std::uint64_t{high} << 32 | low;
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool SnapshotReader::ReadString(std::string& s) {
    std::uint8_t shortLength = 0;
    if (!ReadU8(shortLength)) return false;
    std::size_t length = shortLength;
    if (shortLength == 0xFF) {
        std::uint16_t mid = 0;
        if (!ReadU16(mid)) return false;
        length = mid;
        if (mid == 0xFFFE) return Fail("wide-character string in the snapshot");
        if (mid == 0xFFFF) {
            std::uint32_t big = 0;
            if (!ReadU32(big)) return false;
            if (big == 0xFFFFFFFFu) return Fail("string too long for the snapshot");
            length = big;
        }
    }
    const char* p = nullptr;
    // Take checks the length before the string is assigned, so a damaged length fails without
    // allocating for it.
    if (!Take(length, p)) return false;
    s.assign(p, length);
    return true;
}

bool SnapshotReader::ReadCount(std::uint32_t& n, std::size_t minItemBytes) {
    if (!ReadU32(n)) return false;
    // Dividing avoids a product that could overflow. With 1200 bytes left and items of at least
    // 24, a count above 50 is refused.
    if (minItemBytes != 0 && n > Left() / minItemBytes) return Fail("count larger than the snapshot");
    return true;
}

bool SnapshotReader::ReadClass(ClassKind& kind) {
    std::uint16_t tag = 0;
    if (!ReadU16(tag)) return false;
    if (tag == kNewClassTag) {
        std::uint16_t schema = 0;
        std::uint16_t nameLength = 0;
        if (!ReadU16(schema) || !ReadU16(nameLength)) return false;
        const char* p = nullptr;
        if (!Take(nameLength, p)) return false;
        const std::string_view name(p, nameLength);
        if (name == kFileClass) {
            kind = ClassKind::File;
        } else if (name == kFolderClass) {
            kind = ClassKind::Folder;
        } else {
            return Fail("unknown class in the snapshot");
        }
        if (schema != kSnapshotSchema) return Fail("unknown schema in the snapshot");
        // A writer names each class once; a second description can only come from a damaged file.
        for (const auto& known : m_classes) {
            if (known.second == kind) return Fail("class described twice in the snapshot");
        }
        if (m_nextIndex > kMaxIndex) return Fail("too many objects in the snapshot");
        // The class uses up an index here just as it does in WriteClass.
        m_classes.emplace_back(m_nextIndex++, kind);
        return true;
    }
    std::uint32_t index = 0;
    if (tag == kBigObjectTag) {
        std::uint32_t big = 0;
        if (!ReadU32(big)) return false;
        if ((big & kBigClassTag) == 0) return Fail("shared object in the snapshot");
        index = big & ~kBigClassTag;
    } else if ((tag & kClassTag) != 0) {
        index = tag & ~kClassTag;
    } else if (tag == kNullTag) {
        return Fail("null object in the snapshot");
    } else {
        // A tag from 0x0001 to 0x7FFE would name an object read earlier, but in a tree each node
        // belongs to one folder.
        return Fail("shared object in the snapshot");
    }
    for (const auto& [known, k] : m_classes) {
        if (known == index) {
            kind = k;
            return true;
        }
    }
    // Also reached when the index is that of an object, as only classes are kept in m_classes.
    return Fail("reference to an unknown class in the snapshot");
}

std::unique_ptr<memofik> SnapshotReader::ReadObject() {
    if (m_depth >= kMaxSnapshotDepth) {
        Fail("snapshot nested too deeply");
        return nullptr;
    }
    ClassKind kind = ClassKind::File;
    if (!ReadClass(kind)) return nullptr;
    if (m_nextIndex > kMaxIndex) {
        Fail("too many objects in the snapshot");
        return nullptr;
    }
    // The object takes its index before its Load runs, so its children get higher ones, as in
    // WriteObject.
    ++m_nextIndex;
    std::unique_ptr<memofik> node;
    if (kind == ClassKind::Folder) {
        node = std::make_unique<memodir>();
    } else {
        node = std::make_unique<memofik>();
    }
    ++m_depth;
    const bool ok = node->Load(*this);
    --m_depth;
    if (!ok || m_failed) {
        // Changes nothing if Load left a message; it only makes sure that a failure never goes
        // without one.
        Fail("damaged node in the snapshot");
        return nullptr;
    }
    return node;
}

bool IsSafeNodePath(std::string_view path) {
    if (path.empty()) return true;
    std::size_t start = 0;
    // The test includes path.size() so that a trailing '/' is caught: for "a/" the last turn
    // starts at 2 and finds an empty part. A plain "a" ends the loop with start at 2, past its
    // size of 1.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // A NUL would cut the path short wherever it is passed on as a C string.
        if (part.find('\0') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace orv
