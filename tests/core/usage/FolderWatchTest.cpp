/*
 * Changes real files under a temporary folder and checks what the watch reports of them. The usual
 * path is to open a watch, make a change through the fixture's helper and look at what was
 * gathered: the names of appended logs, or the structural flag when files or folders came, went or
 * moved. The helper waits on the watch's descriptor, so the results depend on events arriving
 * within its timeout.
 */
#include "core/usage/FolderWatch.hpp"

#include "support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>

using namespace testsupport;

namespace {

struct WatchFixture : ::testing::Test {
    TempDir dir;
    std::string root = dir / "projects";
    void SetUp() override { writeFile(root + "/a/one.jsonl", "x\n"); }

    // What the watch saw after a change, once its events have arrived.
    FolderWatch::Changes after(FolderWatch& w, const std::function<void()>& change) {
        change();
        FolderWatch::Changes c;
        // Events can come in several batches, so drain keeps adding to the same c until 200 ms
        // pass with nothing to read. A quiet step costs that full wait.
        pollfd p{w.fd(), POLLIN, 0};
        while (poll(&p, 1, 200) > 0) w.drain(c);
        return c;
    }
};

TEST_F(WatchFixture, WritesAreNamedAndEverythingElseAsksForAFullLook) {
    FolderWatch w(root);
    ASSERT_TRUE(w.active()) << w.problem();
    // The steps share one watch and one tree, so their order counts: the append to three.jsonl
    // needs the folder made just before it, and shows that the watch has picked that folder up.
    const struct {
        const char* name;
        std::function<void()> change;
        bool any, structural;
        std::vector<std::string> files;
    } steps[] = {
        {"append to a log",
         [&] { appendFile(root + "/a/one.jsonl", "y\n"); },
         true,
         false,
         {root + "/a/one.jsonl"}},
        {"other files are not logs",
         [&] { appendFile(root + "/a/notes.txt", "y\n"); },
         false,
         false,
         {}},
        {"a new log", [&] { writeFile(root + "/a/two.jsonl", "z\n"); }, true, true, {}},
        {"a new folder", [&] { writeFile(root + "/b/c/three.jsonl", "z\n"); }, true, true, {}},
        {"a log in the new folder",
         [&] { appendFile(root + "/b/c/three.jsonl", "w\n"); },
         true,
         false,
         {root + "/b/c/three.jsonl"}},
        {"a log removed", [&] { std::filesystem::remove(root + "/a/two.jsonl"); }, true, true, {}},
        {"a folder renamed",
         [&] { std::filesystem::rename(root + "/b", root + "/d"); },
         true,
         true,
         {}},
    };
    for (const auto& s : steps) {
        const auto c = after(w, s.change);
        EXPECT_EQ(c.any, s.any) << s.name;
        EXPECT_EQ(c.structural, s.structural) << s.name;
        // A structural change calls for a full look, so the names gathered beside it are left
        // unchecked.
        if (!s.structural) {
            std::vector<std::string> files = c.files;
            // One append can raise several events for the same file; unique folds neighbours only,
            // which is enough while a step touches one log.
            files.erase(std::unique(files.begin(), files.end()), files.end());
            EXPECT_EQ(files, s.files) << s.name;
        }
    }
}

// Logs kept elsewhere, the projects folder a link to them: the link is followed, the folders
// below are watched, and changes are named by the link's path as the listing names them.
TEST_F(WatchFixture, ALinkedRootIsFollowed) {
    const std::string link = dir / "linked";
    std::filesystem::create_directory_symlink(root, link);
    FolderWatch w(link);
    ASSERT_TRUE(w.active()) << w.problem();
    auto c = after(w, [&] { appendFile(root + "/a/one.jsonl", "y\n"); });
    EXPECT_FALSE(c.structural);
    c.files.erase(std::unique(c.files.begin(), c.files.end()), c.files.end());
    EXPECT_EQ(c.files, std::vector<std::string>{link + "/a/one.jsonl"});
    c = after(w, [&] { writeFile(root + "/two.jsonl", "z\n"); });
    EXPECT_TRUE(c.structural);
    // Links below the root are not followed, as the listing does not follow them.
    writeFile(dir / "elsewhere/x.jsonl", "x\n");
    std::filesystem::create_directory_symlink(dir / "elsewhere", root + "/away");
    // A second watch, opened once the inner link exists, so the link is there from the watch's
    // start.
    FolderWatch again(link);
    c = after(again, [&] { appendFile(dir / "elsewhere/x.jsonl", "y\n"); });
    EXPECT_FALSE(c.any);
}

TEST_F(WatchFixture, ARemovedFolderEndsTheWatch) {
    FolderWatch w(root);
    const auto c = after(w, [&] { std::filesystem::remove_all(root); });
    EXPECT_TRUE(c.structural);
    EXPECT_FALSE(w.active());
}

TEST_F(WatchFixture, AMissingFolderIsReportedNotWatched) {
    FolderWatch w(dir / "absent");
    EXPECT_FALSE(w.active());
    EXPECT_NE(w.problem().find("absent"), std::string::npos) << w.problem();
    FolderWatch::Changes c;
    w.drain(c); // harmless
    EXPECT_FALSE(c.any);
}

} // namespace
