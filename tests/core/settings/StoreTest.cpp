/*
 * Exercises the settings store against real files: typed keys are read from a JSON file with
 * defaults and ranges applied, and each assignment is saved at once and announced to observers.
 * The plan comes from the stored choice or, while that is "auto", from the tier in a separate
 * account file. Much of the code covers what goes wrong on disk: malformed, unreadable or
 * oversized files, failing writes, and other processes writing at the same time. In those cases
 * the store has to keep working from memory, tell the user through the notice handler and lose
 * nobody's keys.
 */
#include "core/settings/Store.hpp"

#include "core/service/Account.hpp"

#include "support/TestSupport.hpp"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct StoreFixture : ::testing::Test {
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    Store::Locations where{dir / "config/dramwell/settings.json", dir / "claude.json",
                           dir / "home/.claude/projects"};
    // Parses the file afresh on each call, so a check sees what is on disk and not what a Store
    // holds in memory. It throws if the file is missing or malformed, which fails the test.
    json file() { return json::parse(readFile(where.settingsFile)); }
};

TEST_F(StoreFixture, DefaultsWithNothingStored) {
    Store s(where);
    EXPECT_EQ(s.get(Settings::planID), "auto");
    // The budget has no constant default of its own: "auto" without an account file resolves to
    // pro, whose budget is 15000000.
    EXPECT_EQ(s.get(Settings::budget), 15000000);
    EXPECT_EQ(s.get(Settings::windowHours), 5.0);
    EXPECT_FALSE(s.get(Settings::includeCacheReads));
    EXPECT_EQ(s.get(Settings::themeID), "clarity");
    EXPECT_EQ(s.get(Settings::projectsPath), where.projectsFolder);
    EXPECT_EQ(s.get(Settings::refreshSeconds), 15.0);
    EXPECT_FALSE(s.get(Settings::menuWeekly));
    EXPECT_FALSE(s.get(Settings::largePrint));
    EXPECT_FALSE(s.get(Settings::notifyOnReset));
    EXPECT_FALSE(s.get(Settings::miniOpen));
    EXPECT_EQ(s.get(Settings::miniX), std::nullopt);
    EXPECT_EQ(s.get(Settings::refillAt), TimePoint());
    EXPECT_EQ(s.get(Settings::apiBaseURL), "https://api.anthropic.com");
    EXPECT_EQ(s.plan().id, "pro");
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile)); // start-up writes nothing
}

// With planID still "auto", the tier text default_claude_max_20x resolves to max20, and the unset
// budget takes that plan's 200000000.
TEST_F(StoreFixture, BudgetDefaultFollowsTheDetectedPlan) {
    writeFile(where.claudeConfig,
              R"({"oauthAccount":{"organizationRateLimitTier":"default_claude_max_20x"}})");
    Store s(where);
    EXPECT_EQ(s.get(Settings::budget), 200000000);
    EXPECT_EQ(s.plan().name, "MAX20");
}

// A value of the wrong type is treated as if the key were absent, and the other keys in the file
// still count. The key names on disk differ in places from the constants, as with cacheReads and
// notify.scheduledFor, so renaming a constant must not change the stored name.
TEST_F(StoreFixture, StoredTypesAreRespected) {
    writeFile(where.settingsFile, R"({
        "planID": "max5", "budget": "lots", "windowHours": 8, "cacheReads": 1,
        "themeID": 7, "projectsPath": "/logs", "refreshSeconds": 30.5, "menuWeekly": true,
        "largePrint": "yes", "notifyOnReset": true, "miniX": 12, "miniY": "3",
        "miniOpen": 1, "apiBaseURL": "http://127.0.0.1:9", "notify.scheduledFor": 1750000000.25})");
    Store s(where);
    EXPECT_EQ(s.get(Settings::planID), "max5");
    EXPECT_EQ(s.get(Settings::budget), 50000000);     // a string is no integer: the plan's budget
    EXPECT_EQ(s.get(Settings::windowHours), 8.0);     // an integer reads as a double
    EXPECT_FALSE(s.get(Settings::includeCacheReads)); // 1 is no boolean
    EXPECT_EQ(s.get(Settings::themeID), "clarity");
    EXPECT_EQ(s.get(Settings::projectsPath), "/logs");
    EXPECT_EQ(s.get(Settings::refreshSeconds), 30.5);
    EXPECT_TRUE(s.get(Settings::menuWeekly));
    EXPECT_FALSE(s.get(Settings::largePrint));
    EXPECT_TRUE(s.get(Settings::notifyOnReset));
    EXPECT_EQ(s.get(Settings::miniX), 12.0);
    EXPECT_EQ(s.get(Settings::miniY), std::nullopt);
    EXPECT_FALSE(s.get(Settings::miniOpen));
    EXPECT_EQ(s.get(Settings::apiBaseURL), "http://127.0.0.1:9");
    // Times are stored as seconds with a fraction: 1750000000.25 seconds are 1750000000250
    // milliseconds.
    EXPECT_EQ(s.get(Settings::refillAt), Time::fromMillis(1750000000250));
}

// Whatever the file or a caller says, a reading is within its key's range; the file keeps
// what it holds until the key is assigned.
TEST_F(StoreFixture, ValuesAreBroughtIntoRange) {
    writeFile(where.settingsFile, R"({"budget": 0, "windowHours": 0, "refreshSeconds": 1})");
    Store s(where);
    EXPECT_EQ(s.get(Settings::budget), 1);
    // The lower limit is one minute, written in hours.
    EXPECT_EQ(s.get(Settings::windowHours), 1.0 / 60);
    EXPECT_EQ(s.get(Settings::refreshSeconds), 3.0);
    EXPECT_EQ(file()["budget"], 0);

    // Each case assigns and reads back through the same store. Infinite-like sizes are cut to the
    // limit: 1e300 hours become 8760, which is 365 days of 24 hours. NaN compares false with both
    // limits, so it needs handling of its own; the window then gives 5 and the refresh 3. The
    // refresh limit of 2147483 seconds is 2147483000 milliseconds, just under the 2147483647 that
    // a signed 32-bit integer can hold.
    const struct {
        const char* name;
        std::function<void()> assign;
        std::function<double()> read;
        double want;
    } cases[] = {
        {"budget below 1", [&] { s.set(Settings::budget, -5); },
         [&] { return double(s.get(Settings::budget)); }, 1},
        {"budget", [&] { s.set(Settings::budget, 7); },
         [&] { return double(s.get(Settings::budget)); }, 7},
        {"window of a day", [&] { s.set(Settings::windowHours, 24); },
         [&] { return s.get(Settings::windowHours); }, 24},
        {"window past a year", [&] { s.set(Settings::windowHours, 1e300); },
         [&] { return s.get(Settings::windowHours); }, 8760},
        {"window not a number", [&] { s.set(Settings::windowHours, NAN); },
         [&] { return s.get(Settings::windowHours); }, 5},
        {"refresh 60", [&] { s.set(Settings::refreshSeconds, 60); },
         [&] { return s.get(Settings::refreshSeconds); }, 60},
        {"refresh negative", [&] { s.set(Settings::refreshSeconds, -5); },
         [&] { return s.get(Settings::refreshSeconds); }, 3},
        {"refresh not a number", [&] { s.set(Settings::refreshSeconds, NAN); },
         [&] { return s.get(Settings::refreshSeconds); }, 3},
        {"refresh past a timer's reach", [&] { s.set(Settings::refreshSeconds, 1e12); },
         [&] { return s.get(Settings::refreshSeconds); }, 2147483},
    };
    for (const auto& c : cases) {
        c.assign();
        EXPECT_EQ(c.read(), c.want) << c.name;
    }
    EXPECT_EQ(file()["refreshSeconds"], 2147483.0); // what is written is the bounded value
}

TEST_F(StoreFixture, AssignmentsSaveTypedAndTellTheKey) {
    Store s(where);
    std::vector<std::string> told;
    double seen = 0;
    // The callback reads the store while it is being told, so notifying must not happen in a state
    // where get would block or fail.
    s.observe([&](const SettingInfo& key) {
        told.push_back(key.name);
        seen = s.get(Settings::windowHours);
    });
    const struct {
        const char* key;
        std::function<void()> assign;
        json stored;
    } cases[] = {
        {"planID", [&] { s.set(Settings::planID, "max20"); }, "max20"},
        {"budget", [&] { s.set(Settings::budget, 123); }, 123},
        {"budget", [&] { s.set(Settings::budget, 123); }, 123}, // the same value still tells
        {"windowHours", [&] { s.set(Settings::windowHours, 2.5); }, 2.5},
        {"cacheReads", [&] { s.set(Settings::includeCacheReads, true); }, true},
        {"themeID", [&] { s.set(Settings::themeID, "noir"); }, "noir"},
        {"projectsPath", [&] { s.set(Settings::projectsPath, "/p"); }, "/p"},
        {"refreshSeconds", [&] { s.set(Settings::refreshSeconds, 5); }, 5.0},
        {"menuWeekly", [&] { s.set(Settings::menuWeekly, true); }, true},
        {"largePrint", [&] { s.set(Settings::largePrint, true); }, true},
        {"notifyOnReset", [&] { s.set(Settings::notifyOnReset, true); }, true},
        {"miniOpen", [&] { s.set(Settings::miniOpen, true); }, true},
        {"miniX", [&] { s.set(Settings::miniX, -40.0); }, -40.0},
        {"notify.scheduledFor", [&] { s.set(Settings::refillAt, Time::fromMillis(1750000000250)); },
         1750000000.25},
        {"apiBaseURL", [&] { s.set(Settings::apiBaseURL, "https://example.invalid"); },
         "https://example.invalid"},
    };
    for (const auto& c : cases) {
        // Clearing before each assignment makes the comparison below strict: exactly one notice,
        // carrying the key's stored name.
        told.clear();
        c.assign();
        EXPECT_EQ(told, std::vector<std::string>{c.key});
        // Read back directly after the assignment, so set has to have written the file by the time
        // it returns.
        const json f = file();
        ASSERT_TRUE(f.contains(c.key)) << c.key;
        EXPECT_EQ(f[c.key], c.stored) << c.key;
        // 5.0 stays a double, 123 an integer, true a boolean
        EXPECT_EQ(f[c.key].is_number_float(), c.stored.is_number_float()) << c.key;
        // The JSON library treats 5 and 5.0 as equal, so the comparison of values above would not
        // notice a number saved as the wrong type.
        EXPECT_EQ(f[c.key].is_number_integer(), c.stored.is_number_integer()) << c.key;
        EXPECT_EQ(f[c.key].is_boolean(), c.stored.is_boolean()) << c.key;
    }
    EXPECT_EQ(seen, 2.5); // observers run after the value is in place
    // A second store has no memory of the assignments, so whatever it returns came from the file.
    Store again(where);
    EXPECT_EQ(again.get(Settings::budget), 123);
    EXPECT_EQ(again.get(Settings::windowHours), 2.5);
    EXPECT_EQ(again.get(Settings::refreshSeconds), 5.0);
    EXPECT_TRUE(again.get(Settings::largePrint));
    EXPECT_EQ(again.get(Settings::miniX), -40.0);
    EXPECT_EQ(again.get(Settings::refillAt), Time::fromMillis(1750000000250));
    EXPECT_EQ(again.plan().id, "max20");
}

TEST_F(StoreFixture, ObserversComeAndGo) {
    Store s(where);
    int notices = 0;
    const int h = s.observe([&](const SettingInfo&) { ++notices; });
    s.set(Settings::menuWeekly, true);
    s.unobserve(h);
    s.set(Settings::menuWeekly, false);
    EXPECT_EQ(notices, 1);
    // An observer may drop itself while being told.
    int once = 0;
    // Declared ahead of the lambda because the lambda captures it by reference; the handle is
    // filled in when observe returns, before the first notice arrives. Unobserving from inside the
    // callback changes the list of observers while it is being gone through, and the second
    // assignment shows that the removal took hold.
    int self = 0;
    self = s.observe([&](const SettingInfo&) {
        ++once;
        s.unobserve(self);
    });
    s.set(Settings::menuWeekly, true);
    s.set(Settings::menuWeekly, true);
    EXPECT_EQ(once, 1);
}

TEST_F(StoreFixture, DamagedFileGivesDefaultsAndIsKeptAside) {
    // Content that does not parse, or parses to something other than an object, is preserved as
    // .bad so the user can recover it. An empty file has nothing to preserve and just gives
    // defaults.
    const struct {
        const char* name;
        std::string text;
        bool keptAside;
    } cases[] = {
        {"not JSON", "{\"planID\": \"max5\",", true},
        {"not an object", "[1,2,3]", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // Also removes the .bad file of the previous case, which would otherwise satisfy or spoil
        // the check below.
        std::filesystem::remove_all(dir / "config");
        writeFile(where.settingsFile, c.text);
        Store s(where);
        EXPECT_EQ(s.get(Settings::planID), "auto") << c.name;
        EXPECT_EQ(std::filesystem::exists(where.settingsFile + ".bad"), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(readFile(where.settingsFile + ".bad"), c.text) << c.name;
        }
        // After the damage the store must be usable again: the next assignment produces a valid
        // file.
        s.set(Settings::themeID, "noir");
        EXPECT_EQ(file()["themeID"], "noir") << c.name;
    }
}

// Files that are not a settings file one can read: each gives the defaults at once and a word
// for the user, and is never moved aside nor replaced.
TEST_F(StoreFixture, ASettingsFileThatCannotBeReadIsToldAndLeftAlone) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"a link to /dev/urandom",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a 2 MB file",
         [](const std::string& p) {
             // This is well-formed JSON of a little over 2097152 bytes, so it is turned away for
             // its size and not for its content.
             writeFile(p, "{\"a\":\"" + std::string(2 << 20, 'x') + "\"}");
         }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "config");
        std::filesystem::create_directories(dir / "config/dramwell");
        c.make(where.settingsFile);
        // symlink_status does not follow links, so a link that was replaced by a regular file
        // shows up as a changed type.
        const auto before = std::filesystem::symlink_status(where.settingsFile).type();
        std::vector<std::string> told;
        Store s(where);
        // The file is read in the constructor, before a handler can be set. The notice from that
        // time is therefore held back and delivered once the handler is there, and the count of
        // one below depends on it.
        s.setNoticeHandler([&](const std::string& m) { told.push_back(m); });
        EXPECT_EQ(s.get(Settings::themeID), "clarity") << c.name;
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_NE(told[0].find(where.settingsFile), std::string::npos) << told[0];
        // Both assignments fail to reach the disk, but only the first adds a notice, which makes
        // two with the one from loading. The values stay readable in memory.
        s.set(Settings::themeID, "noir");
        s.set(Settings::largePrint, true);
        EXPECT_EQ(s.get(Settings::themeID), "noir") << "kept in memory: " << c.name;
        EXPECT_EQ(told.size(), 2u) << "the failed writes are told once: " << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(where.settingsFile).type(), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".bad")) << c.name;
        EXPECT_EQ(Store::peek(where.settingsFile, Settings::themeID), std::nullopt) << c.name;
    }
}

// Mode 000 stops every user but root, so the check runs as nobody.
TEST_F(StoreFixture, AnUnreadableSettingsFileIsNeverMovedAside) {
    // The folders are opened to everybody so that the child can enter them and would be permitted
    // to rename or replace the file. That it stays in place is then the store's doing and not the
    // folder's.
    writeFile(where.settingsFile, R"({"themeID":"noir","largePrint":true})");
    ::chmod(where.settingsFile.c_str(), 0);
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "config").c_str(), 0777);
    ::chmod((dir / "config/dramwell").c_str(), 0777);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to be dropped first, because after setuid the process no longer has the
        // right to change it. Exit code 2 means that the switch of user failed, 3 that the store
        // misbehaved; a test not started as root skips the switch.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        int told = 0;
        Store s(where);
        s.setNoticeHandler([&](const std::string&) { ++told; });
        s.set(Settings::menuWeekly, true);
        // _exit skips destructors and exit handlers, so the child does not delete the temporary
        // folder that the parent still uses. The theme must read "clarity", the default, because
        // the stored "noir" could not be read.
        _exit(told == 2 && s.get(Settings::themeID) == "clarity" ? 0 : 3);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "defaults, told at start and at the failed write";
    ::chmod(where.settingsFile.c_str(), 0600);
    // Readable again for the parent by now, the file has its old content and no menuWeekly: the
    // child's assignment did not reach it.
    EXPECT_EQ(file(), json::parse(R"({"themeID":"noir","largePrint":true})"));
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".bad"));
}

// A folder that cannot be written: told once per cause, the changes kept, and all of them
// written by the first change that can be.
TEST_F(StoreFixture, AFailedWriteIsToldOnceAndRetriedWithEveryUnsavedKey) {
    std::filesystem::create_directories(dir / "config");
    // A regular file where the folder belongs makes creating it fail whatever the user's rights,
    // so this works as root too.
    writeFile(dir / "config/dramwell", "a file where the folder should be");
    std::vector<std::string> told;
    Store s(where);
    s.setNoticeHandler([&](const std::string& m) { told.push_back(m); });
    s.set(Settings::themeID, "noir");
    s.set(Settings::planID, "max5");
    s.set(Settings::miniX, std::nullopt);
    // Three assignments failed for the same reason and gave one notice.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Not a directory"), std::string::npos) << told[0];
    std::filesystem::remove(dir / "config/dramwell");
    s.set(Settings::largePrint, true);
    // One successful write carries the earlier unsaved keys along with largePrint. miniX was
    // assigned no value, so its key is absent rather than stored as null.
    EXPECT_EQ(file(), json::parse(R"({"themeID":"noir","planID":"max5","largePrint":true})"));
    // Failing again after a success is told again.
    std::filesystem::remove_all(dir / "config/dramwell");
    writeFile(dir / "config/dramwell", "again");
    // The successful write in between ended the earlier failure, so the same cause counts as new
    // and brings the second notice.
    s.set(Settings::themeID, "clarity");
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(StoreFixture, AMalformedFileMovedAsideIsToldAndStaleTemporariesGo) {
    writeFile(where.settingsFile, "{\"planID\": ");
    // Leftovers of an interrupted write carry a number after .tmp. and are removed when a store
    // starts. The other name does not fit that pattern, so it may belong to something else and
    // stays.
    writeFile(where.settingsFile + ".tmp.4242", "{\"half");
    writeFile(where.settingsFile + ".tmp.notapid", "kept");
    std::vector<std::string> told;
    Store s(where);
    s.setNoticeHandler([&](const std::string& m) { told.push_back(m); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(where.settingsFile + ".bad"), std::string::npos) << told[0];
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".tmp.4242"));
    EXPECT_TRUE(std::filesystem::exists(where.settingsFile + ".tmp.notapid"));
}

TEST_F(StoreFixture, FileDamagedWhileRunningIsKeptAsideOnTheNextWrite) {
    Store s(where);
    s.set(Settings::planID, "max5");
    writeFile(where.settingsFile, "garbage");
    // This write finds a file that no longer parses, moves it to .bad and starts a new one. planID
    // has to come from the store's memory, since the garbage no longer holds it.
    s.set(Settings::themeID, "noir");
    EXPECT_EQ(readFile(where.settingsFile + ".bad"), "garbage");
    EXPECT_EQ(file()["planID"], "max5");
    EXPECT_EQ(file()["themeID"], "noir");
}

// Both stores load before anything is stored, so neither knows the other's key. Each write must
// therefore merge its change into what is on disk at that moment; writing out its own view would
// make b erase themeID and a erase largePrint.
TEST_F(StoreFixture, AnotherWritersKeysSurvive) {
    Store a(where);
    Store b(where);
    a.set(Settings::themeID, "noir");
    b.set(Settings::largePrint, true);
    a.set(Settings::menuWeekly, true);
    EXPECT_EQ(file()["themeID"], "noir");
    EXPECT_EQ(file()["largePrint"], true);
    EXPECT_EQ(file()["menuWeekly"], true);
}

// Each child assigns its own key 200 times, so both keys must end at 199. If reading, merging and
// replacing the file were not one exclusive step across processes, one child could write back an
// older value of the other's key, or leave it out.
TEST_F(StoreFixture, TwoProcessesWritingAtOnceLeaveAValidFile) {
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store s(where);
            for (int i = 0; i < 200; ++i) s.set(k ? Settings::miniX : Settings::miniY, i);
            // Leaves without running the parent's cleanup, which would delete the folder under the
            // other child.
            _exit(0);
        }
        kids.push_back(pid);
    }
    // Both children must be done before the file is read, or the last values might not be there
    // yet.
    for (pid_t p : kids) {
        int st = 0;
        waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    const json f = file(); // throws if damaged
    EXPECT_EQ(f["miniX"], 199);
    EXPECT_EQ(f["miniY"], 199);
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".bad"));
}

TEST_F(StoreFixture, PlanFollowsTheConfigurationFileAsItChanges) {
    Store s(where);
    const std::string max5 = R"({"oauthAccount":{"organizationRateLimitTier":"max_5x"}})";
    const std::string free = R"({"oauthAccount":{"organizationRateLimitTier":"free__"}})";
    // Equal sizes are the point of the later "same size, new content" step: a change check that
    // looks at the size alone would keep answering max5.
    ASSERT_EQ(max5.size(), free.size());
    // The steps build on one another, so their order matters, and one store lives through them
    // without being told of a change. Tier text and plan id are separate vocabularies: the tier
    // "team" gives max20 here, although looking up "team" as a plan id gives pro. A damaged, odd
    // or removed file falls back to pro rather than keeping the last plan found, and the FIFO must
    // not make plan() wait for a writer. A plan chosen by hand goes before detection.
    const struct {
        const char* name;
        std::function<void()> change;
        const char* plan;
    } steps[] = {
        {"no file", [] {}, "pro"},
        {"written", [&] { writeFile(where.claudeConfig, max5); }, "max5"},
        {"unchanged", [] {}, "max5"},
        {"same size, new content", [&] { writeFile(where.claudeConfig, free); }, "free"},
        {"replaced by rename",
         [&] {
             writeFile(dir / "new.json",
                       R"({"oauthAccount":{"organizationRateLimitTier":"team"}})");
             std::filesystem::rename(dir / "new.json", where.claudeConfig);
         },
         "max20"},
        {"damaged", [&] { writeFile(where.claudeConfig, "{"); }, "pro"},
        {"a FIFO",
         [&] {
             std::filesystem::remove(where.claudeConfig);
             ASSERT_EQ(::mkfifo(where.claudeConfig.c_str(), 0600), 0);
         },
         "pro"},
        {"a link to /dev/zero",
         [&] {
             std::filesystem::remove(where.claudeConfig);
             std::filesystem::create_symlink("/dev/zero", where.claudeConfig);
         },
         "pro"},
        {"removed", [&] { std::filesystem::remove(where.claudeConfig); }, "pro"},
        {"chosen by hand", [&] { s.set(Settings::planID, "api"); }, "api"},
    };
    for (const auto& st : steps) {
        st.change();
        EXPECT_EQ(s.plan().id, st.plan) << st.name;
    }
}

// Claude Code rewrites the file in place: reading it while it shrinks must not kill the reader
// (a mapped file that shrinks raises SIGBUS).
TEST_F(StoreFixture, TheAccountFileShrinkingWhileReadIsSurvived) {
    // The padding makes a read long enough to overlap with a rewrite. At over 2 MB the file is
    // also larger than what is accepted for settings, yet the tier has to be found in it.
    const std::string big = R"({"oauthAccount":{"organizationRateLimitTier":"max_5x"},"pad":")" +
                            std::string(2 << 20, 'x') + "\"}";
    writeFile(where.claudeConfig, big);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            const int fd = ::open(where.claudeConfig.c_str(), O_WRONLY);
            if (fd < 0) continue;
            // Emptying and refilling the same file, instead of renaming a new one over it, lets a
            // reader meet it empty or half written.
            ASSERT_EQ(::ftruncate(fd, 0), 0);
            ASSERT_EQ(::write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
            ::close(fd);
        }
    });
    for (int i = 0; i < 300; ++i) {
        const auto tier = Account::detectedTier(where.claudeConfig);
        // No tier is a fair answer when the file was caught incomplete; a wrong tier is not.
        if (tier) {
            EXPECT_EQ(*tier, "max_5x");
        }
    }
    stop = true;
    // The writer looks at stop only between rewrites, so after join the file is whole again and
    // the last check can demand the tier.
    writer.join();
    EXPECT_EQ(Account::detectedTier(where.claudeConfig), "max_5x");
}

} // namespace
