// Converts a generated 100 MB page through the upload loop and times GNU sed doing the same
// substitutions on the same file; prints the ratio. Both outputs are compared byte for byte.
//
//   convert_bench [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accent_table.h"
#include "stream_converter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Key {
    const char* name;
    const char* value;
};
const Key kKeys[] = {
    {"nom", "Maison Durand et fils"},
    {"prix", "12,50 EUR"},
    {"adresse", "3 rue des Lilas, 75011 Paris"},
    {"titre", "Catalogue de printemps"},
    {"tel", "01 23 45 67 89"},
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Words with accented letters, a reference every 150-250 bytes, lines of about 80 bytes.
void Generate(const fs::path& path, std::size_t bytes) {
    const char* words[] = {"le",       "caf\xE9", "d\xE9j\xE0", "tr\xE8s",      "no\xEBl",
                           "for\xEAt", "ma\xEFs", "pr\xEAt",    "\xA9",         "\xABvoil\xE0\xBB",
                           "prix",     "article", "page",       "soci\xE9t\xE9"};
    std::mt19937 rng(7);
    std::string out;
    out.reserve(bytes + 256);
    std::size_t nextRef = 200;
    std::size_t lineStart = 0;
    while (out.size() < bytes) {
        out += words[rng() % std::size(words)];
        if (out.size() >= nextRef) {
            out += " \xA7";
            out += kKeys[rng() % std::size(kKeys)].name;
            out += '\xA7';
            nextRef = out.size() + 150 + rng() % 101;
        }
        if (out.size() - lineStart > 80) {
            out += '\n';
            lineStart = out.size();
        } else {
            out += ' ';
        }
    }
    std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string SedScript(bool accents) {
    std::string s;
    char hex[8];
    for (const Key& k : kKeys) s += std::string("s/\\xa7") + k.name + "\\xa7/" + k.value + "/g\n";
    if (accents) {
        for (int b = 0; b < 256; ++b) {
            const std::string_view e = orv::AccentTable::Entity(static_cast<unsigned char>(b));
            if (e.empty()) continue;
            std::snprintf(hex, sizeof hex, "%02x", b);
            s += std::string("s/\\x") + hex + "/\\" + std::string(e) + "/g\n";
        }
    }
    return s;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double Convert(const fs::path& in, const fs::path& out, orv::KeyTable& table, bool accents,
               std::size_t chunk) {
    const auto start = Clock::now();
    File src(std::fopen(in.c_str(), "rb"));
    File dst(std::fopen(out.c_str(), "wb"));
    if (!src || !dst) std::exit(2);
    const orv::ChunkReader read = [&](char* buffer, std::size_t max, std::size_t& got) {
        got = std::fread(buffer, 1, max, src.get());
        return std::ferror(src.get()) == 0;
    };
    const orv::ChunkWriter write = [&](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), dst.get()) == bytes.size();
    };
    const orv::TextUploadResult r = orv::RunTextUpload(read, write, &table, accents, chunk);
    dst.reset();
    if (!r.ok()) std::exit(2);
    return Seconds(start);
}

double Sed(const fs::path& script, const fs::path& in, const fs::path& out) {
    const std::string command =
        "LC_ALL=C sed -f '" + script.string() + "' '" + in.string() + "' > '" + out.string() + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::exit(2);
    return Seconds(start);
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    std::string pattern = (fs::temp_directory_path() / "convert_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    const fs::path dir = pattern;

    const fs::path page = dir / "page.html";
    Generate(page, megabytes << 20);
    std::string keys;
    for (const Key& k : kKeys) keys += std::string("#apport ") + k.name + "\n" + k.value + "\n";
    orv::KeyTable table;
    (void)table.LoadBytes(keys, orv::KeyDialect::Orvesta);

    std::printf("page: %zu MB, one reference every ~200 bytes\n", megabytes);
    bool allSame = true;
    for (const bool accents : {false, true}) {
        const fs::path script = dir / "script.sed";
        std::ofstream(script) << SedScript(accents);
        const double sed = Sed(script, page, dir / "sed.out");
        for (const std::size_t chunk : {orv::kFtpChunkBytes, orv::kLocalChunkBytes}) {
            const double ours = Convert(page, dir / "ours.out", table, accents, chunk);
            const bool same = SameFile(dir / "ours.out", dir / "sed.out");
            allSame = allSame && same;
            std::printf("%-18s chunk %6zu: %6.3f s, sed %6.3f s, ratio %5.1fx faster%s\n",
                        accents ? "keys + accents" : "keys only", chunk, ours, sed, sed / ours,
                        same ? "" : "  (OUTPUT DIFFERS)");
        }
    }
    fs::remove_all(dir);
    return allSame ? 0 : 1;
}
