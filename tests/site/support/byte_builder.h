#pragma once
// Builds little-endian binary fixtures byte by byte, independently of the code under test.
//
//     std::string file = test::Bytes().U32(0xF1E2D306).U16(0xFFFF).Str("memodir").Take();

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orv::test {

class Bytes {
public:
    Bytes& U8(std::uint8_t v) {
        m_out.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(std::uint16_t v) {
        return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Bytes& F64(double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
    }
    Bytes& Raw(std::string_view s) {
        m_out.append(s);
        return *this;
    }
    // A snapshot string with its short one-byte length (below 255 characters).
    Bytes& Str(std::string_view s) { return U8(static_cast<std::uint8_t>(s.size())).Raw(s); }
    // A parameters-file text: 32-bit length with the NUL, the characters, the NUL.
    Bytes& Text(std::string_view s) { return U32(static_cast<std::uint32_t>(s.size() + 1)).Raw(s).U8(0); }
    // A snapshot class described for the first time.
    Bytes& NewClass(std::string_view name, std::uint16_t schema = 1) {
        return U16(0xFFFF).U16(schema).U16(static_cast<std::uint16_t>(name.size())).Raw(name);
    }
    // Node data without a link target: path, date Far, size Far, flags.
    Bytes& Node(std::string_view path, std::int32_t dateFar, double sizeFar, std::uint32_t flags) {
        return Str(path).I32(dateFar).F64(sizeFar).U32(flags);
    }

    const std::string& Get() const { return m_out; }
    std::string Take() { return std::move(m_out); }

private:
    std::string m_out;
};

}  // namespace orv::test
