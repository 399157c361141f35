// A link that an MLSD listing marks without its target (type=OS.unix=symlink, or slink: with
// nothing after it) is a link like a LIST line with "->": held as a folder node until the server
// tells what it leads to, which it does when asked for the link's own path.

#include <gtest/gtest.h>

#include <string>

#include "engine_site.h"
#include "scripted_far_side.h"
#include "transfer_worker.h"

namespace orv {
namespace {

TEST(ListedLinks, ALinkWithoutItsTargetIsLookedUpAtItsOwnPath) {
    auto script = std::make_shared<enginetest::FarScript>();
    enginetest::EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
    site.entry.serverUrl = "ftp.example.org";
    script->AddFolder("docs");
    script->AddFile("docs/latest", 9, FA_LINK);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    memofik* link = site.Node("docs/latest");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsFolder());
    EXPECT_EQ(link->m_flags & (NF_FAR | NF_LINK), NF_FAR | NF_LINK);
    EXPECT_EQ(link->m_linkTarget, "");

    // The server answers for the link's path with what it leads to: here a file of 42 bytes.
    script->entries["docs/latest"].attributes = 0;
    script->entries["docs/latest"].size = 42;
    site.stack.Clear();
    (void)site.stack.Push(link, 0, OP_LINK_INFO);
    ASSERT_TRUE(site.runner->Run(site.Target(), 1).ok) << site.LogText();
    const std::vector<std::string> calls = script->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "lookup docs/latest"), calls.end());
    memofik* file = nullptr;
    auto* docs = dynamic_cast<memodir*>(site.Node("docs"));
    for (int i = 0; i < docs->ChildCount(); ++i)
        if (memofik* child = docs->Child(i); child && child->m_path == "docs/latest" && !child->IsFolder())
            file = child;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->m_flags & (NF_FAR | NF_LINK | NF_LINK_RESOLVED), NF_FAR | NF_LINK | NF_LINK_RESOLVED);
    EXPECT_EQ(file->m_sizeFar, 42);
}

}  // namespace
}  // namespace orv
