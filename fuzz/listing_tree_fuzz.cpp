// Listing text through the transfer worker's listings and the merges into a site tree. The first
// byte picks LIST or MLSD (bit 0), the ".noext" rule (bit 1) and the clock's month (bits 4-7);
// the rest is the answer to every listing, or, split at form feeds, one part per folder depth.
// Every node path must be made of the names its folder's listing gave: relative, no empty, "."
// or ".." component, and exactly the listed folder's path followed by one listed name (with the
// ".noext" the rule gives a file without extension).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "connection_entry.h"
#include "far_side.h"
#include "ftp_listing.h"
#include "site_operation.h"
#include "site_rules.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "tree.h"

namespace {

using namespace orv;

constexpr int kMaxDepth = 3;
constexpr int kMaxListings = 48;

class QuietSink final : public TransferSink {
public:
    void OnConnecting() override {}
    void OnCopied(double, double) override {}
    void OnWorkerDone(int) override {}

protected:
    void OnStatus(int, std::int64_t) override {}
};

// Serves the fuzzed text as the listing of every folder down to kMaxDepth, and remembers which
// names each listed path was given.
struct Listings {
    std::vector<std::string_view> parts;
    ListingFormat format = ListingFormat::List;
    ListingClock clock;
    std::map<std::string, std::set<std::string>> given;
    int count = 0;
};

class FuzzFarSide final : public FarSide {
public:
    explicit FuzzFarSide(Listings& listings) : m_listings(listings) {}
    bool IsEmulation() const override { return false; }
    std::size_t ChunkBytes() const override { return 1024; }
    bool Connect(const FarLogin&, FarError*) override { return true; }
    std::string TopName() const override { return {}; }
    bool ChangeFolder(const std::string&, FarError*) override { return true; }
    bool CreateFolder(const std::string&, FarError*) override { std::abort(); }
    bool RemoveFolder(const std::string&, FarError*) override { std::abort(); }
    bool DeleteFile(const std::string&, FarError*) override { std::abort(); }
    bool Rename(const std::string&, const std::string&, FarError*) override { std::abort(); }
    bool OpenRead(const std::string&, bool, std::int64_t, FarError*) override { std::abort(); }
    bool OpenWrite(const std::string&, bool, FarError*) override { std::abort(); }
    bool Read(char*, std::size_t, std::size_t&, FarError*) override { std::abort(); }
    bool Write(std::string_view, FarError*) override { std::abort(); }
    bool Close(FarError*) override { return true; }
    void Abandon() override {}
    bool List(const std::string& path, std::vector<FindRecord>& out, FarError*) override {
        out.clear();
        if (!path.empty() && path.front() == '/') std::abort();  // never above the remote root
        const int depth = path.empty() ? 0 : 1 + static_cast<int>(std::count(path.begin(), path.end(), '/'));
        if (depth > kMaxDepth || ++m_listings.count > kMaxListings) return true;
        const std::string_view text =
            m_listings.parts[static_cast<std::size_t>(depth) % m_listings.parts.size()];
        (void)ParseListing(text, m_listings.format, m_listings.clock, &out);
        std::set<std::string>& names = m_listings.given[path];
        for (const FindRecord& record : out) names.insert(record.name);
        return true;
    }
    bool LookUp(const std::string&, FindRecord&, bool& found, FarError*) override {
        found = false;
        return true;
    }
    bool SetFileTime(const std::string&, SiteTime, FarError*) override { return false; }

private:
    Listings& m_listings;
};

class FuzzFarSides final : public FarSideFactory {
public:
    explicit FuzzFarSides(Listings& listings) : m_listings(listings) {}
    std::unique_ptr<FarSide> Make(bool, TransferSink&) override {
        return std::make_unique<FuzzFarSide>(m_listings);
    }

private:
    Listings& m_listings;
};

void Check(const memodir& folder, const Listings& listings, bool noext) {
    const std::string listed = folder.m_path.empty() ? std::string() : MergeKey(folder.m_path, noext);
    const auto given = listings.given.find(listed);
    for (int i = 0; i < folder.ChildCount(); ++i) {
        const memofik* child = folder.Child(i);
        if (!child) continue;
        const std::string& path = child->m_path;
        if (path.empty() || path.front() == '/') std::abort();
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string_view part = std::string_view(path).substr(start, end - start);
            if (part.empty() || part == "." || part == "..") std::abort();
            start = end + 1;
        }
        const std::string prefix = listed.empty() ? std::string() : listed + "/";
        if (path.compare(0, prefix.size(), prefix) != 0) std::abort();
        // The ".noext" rule names a file without extension as if it had that one.
        std::string name = path.substr(prefix.size());
        if (noext && name.size() > 6 && name.compare(name.size() - 6, 6, ".noext") == 0 &&
            given != listings.given.end() && given->second.count(name.substr(0, name.size() - 6)))
            name.resize(name.size() - 6);
        if (given == listings.given.end() || !given->second.count(name)) std::abort();
        if (const auto* sub = dynamic_cast<const memodir*>(child)) Check(*sub, listings, noext);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    Listings listings;
    listings.format = (flags & 1) ? ListingFormat::Mlsd : ListingFormat::List;
    listings.clock = ListingClock{1767225600 + std::int64_t{flags >> 4} * 30 * 86400};  // 2026, month by month
    for (std::size_t start = 0;;) {
        const std::size_t feed = text.find('\f', start);
        listings.parts.push_back(text.substr(start, feed == std::string_view::npos ? feed : feed - start));
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }

    ConnectionEntry entry;
    entry.serverUrl = "ftp.example.org";
    SiteRules rules;
    rules.m_noext = (flags & 2) != 0;
    auto root = std::make_unique<memodir>(64, nullptr, std::string(), NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
    OperationStack stack;
    (void)stack.Push(root.get(), 0, OP_INFO);
    QuietSink sink;
    const std::atomic<bool> stop{false};
    FuzzFarSides factory(listings);
    {
        CTransferWorker worker(RunTarget{entry, rules, *root, stack}, sink, stop, factory);
        (void)worker.Run();
    }
    Check(*root, listings, rules.m_noext);
    return 0;
}
