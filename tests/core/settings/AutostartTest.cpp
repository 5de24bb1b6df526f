// "Open at Login" as an XDG autostart entry.
#include "core/settings/Autostart.hpp"

#include "support/TestSupport.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// One path traced: /opt/a\b/x holds one backslash, quoting makes it two, and string escaping makes
// those two four. A percent sign is doubled but needs no quotes, a single quote forces quotes yet
// is not escaped itself, and a newline becomes the two characters \n, which keeps the value on one
// line.
TEST(Autostart, ExecArgumentQuoting) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"/usr/bin/dramwell", "/usr/bin/dramwell"},
        {"/opt/my apps/dramwell", "\"/opt/my apps/dramwell\""},
        {"/opt/100%/dramwell", "/opt/100%%/dramwell"},
        // Inside quotes " ` $ \ take a backslash; string escaping then doubles every backslash.
        {"/opt/a$b/dramwell", "\"/opt/a\\\\$b/dramwell\""},
        {"/opt/a\"b/x", "\"/opt/a\\\\\"b/x\""},
        {"/opt/a\\b/x", "\"/opt/a\\\\\\\\b/x\""},
        {"/opt/it's/x", "\"/opt/it's/x\""},
        {"/opt/a\nb/x", "\"/opt/a\\nb/x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Autostart::execArgument(c.in), c.want) << c.in;
}

// setEnabled returns an empty result on success and the error text on failure, so EXPECT_FALSE
// around it means that the call worked. The folders above the entry do not exist yet, so enabling
// has to create them.
TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
    TempDir dir;
    const std::string path = dir / "config/autostart/dramwell.desktop";
    EXPECT_FALSE(Autostart::enabled(path));
    EXPECT_FALSE(Autostart::setEnabled(path, true, "/opt/my apps/dramwell"));
    EXPECT_TRUE(Autostart::enabled(path));
    const std::string text = readFile(path);
    // A backward search from position 0 can match only at the very start, so this is a prefix
    // check: the group header must be the first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The newlines on both sides pin a whole line; without the leading one, a key that merely ends
    // in Exec would match too.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/dramwell\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    // Once the program is removed, the entry starts nothing.
    EXPECT_NE(text.find("\nTryExec=/opt/my apps/dramwell\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=org.dramwell.Dramwell\n"), std::string::npos) << text;
    EXPECT_FALSE(Autostart::setEnabled(path, false, ""));
    EXPECT_FALSE(Autostart::enabled(path));
    EXPECT_FALSE(Autostart::setEnabled(path, false, "")) << "removing what is gone is no error";
}

// An existing file counts as enabled, even an empty one, unless its [Desktop Entry] group says
// Hidden=true, with or without spaces around the equals sign. The same key under a later group has
// no effect on the entry.
TEST(Autostart, HiddenEntriesAreNotInForce) {
    TempDir dir;
    const std::string path = dir / "dramwell.desktop";
    struct Case {
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        EXPECT_EQ(Autostart::enabled(path), c.enabled) << c.text;
    }
}

// Whatever stands where the entry should be is read without waiting and within bounds, counts
// as off, is said, and is left as it is.
TEST(Autostart, AnEntryThatIsNoFileCountsAsOffAndStays) {
    TempDir dir;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"a link to /dev/null",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); },
         "not a regular file"},
        {"a huge file", [](const std::string& p) { writeFile(p, std::string(1 << 20, '#')); },
         "too large"},
    };
    for (const auto& c : cases) {
        std::string file = c.name;
        // The case name doubles as the file name, and a slash left in it would point into folders
        // that do not exist.
        std::replace(file.begin(), file.end(), '/', '-');
        const std::string path = dir / (file + ".desktop");
        c.make(path);
        std::string why;
        EXPECT_FALSE(Autostart::enabled(path, &why)) << c.name;
        EXPECT_NE(why.find(path), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        const auto refused = Autostart::setEnabled(path, true, "/usr/bin/dramwell");
        ASSERT_TRUE(refused) << c.name;
        // Refusing to write gives the same text as the failed reading, so a user sees one
        // explanation whichever call came first.
        EXPECT_EQ(*refused, why);
        struct stat st;
        // lstat describes the link itself; stat would follow it to the device and could not tell
        // whether the link is still there.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.name;
        // A written entry would be a short regular file. The FIFO and the links are not regular,
        // and the huge file has 1048576 bytes, so none of them trips this unless it was replaced.
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size < 1000) << c.name << ": replaced";
    }
}

TEST(Autostart, FailuresComeBackAsText) {
    TempDir dir;
    // A regular file in the middle of the path makes creating the autostart folder fail, for root
    // as well, which a permission bit would not do.
    writeFile(dir / "file", "not a folder");
    const auto write = Autostart::setEnabled(dir / "file/autostart/dramwell.desktop", true, "/x");
    ASSERT_TRUE(write);
    EXPECT_NE(write->find("file/autostart"), std::string::npos) << *write;
    // The inner folder matters: an empty folder could be deleted by a plain remove, a filled one
    // cannot.
    makeDirs(dir / "taken.desktop/inside"); // a folder where the entry should be
    const auto remove = Autostart::setEnabled(dir / "taken.desktop", false, "");
    ASSERT_TRUE(remove);
    EXPECT_NE(remove->find("taken.desktop"), std::string::npos) << *remove;
}

// What the entry starts reads back as written, however the path had to be quoted.
TEST(Autostart, TheProgramReadsBackAsWritten) {
    TempDir dir;
    const std::string path = dir / "dramwell.desktop";
    for (const std::string exe :
         {"/usr/bin/dramwell", "/opt/my apps/dramwell", "/a/\"q\"/d", "/a/$HOME/`x`/d",
          "/a/back\\slash/d", "/a/100%/d", "/a/tab\t/d"}) {
        ASSERT_FALSE(Autostart::setEnabled(path, true, exe));
        EXPECT_EQ(Autostart::program(path), exe) << readFile(path);
    }
    // Only the first argument of Exec is the program; the flag and the field code after it are
    // dropped.
    writeFile(path, "[Desktop Entry]\nExec=/usr/bin/dramwell --flag %u\n");
    EXPECT_EQ(Autostart::program(path), "/usr/bin/dramwell");
    writeFile(path, "[Desktop Entry]\nName=x\n");
    EXPECT_EQ(Autostart::program(path), std::nullopt);
}

// The program moved: an entry in force is written again for where it is now; one switched
// off, or already right, is left as it is.
TEST(Autostart, AnEntryFollowsTheProgramWhenItMoved) {
    TempDir dir;
    const std::string path = dir / "dramwell.desktop";
    const struct {
        const char* name;
        std::string text;
        bool rewritten;
    } cases[] = {
        {"moved", "[Desktop Entry]\nType=Application\nExec=/old/place/dramwell\n", true},
        {"switched off", "[Desktop Entry]\nExec=/old/place/dramwell\nHidden=true\n", false},
        {"already here", "[Desktop Entry]\nExec=/new/place/dramwell\nComment=mine\n", false},
    };
    for (const auto& c : cases) {
        writeFile(path, c.text);
        EXPECT_FALSE(Autostart::followMove(path, "/new/place/dramwell")) << c.name;
        if (c.rewritten) {
            // The entry is written whole rather than patched, so the result equals a fresh
            // desktopEntry. The Comment=mine line in the last case would be lost that way, which
            // is how an unwanted rewrite would show.
            EXPECT_EQ(readFile(path), Autostart::desktopEntry("/new/place/dramwell")) << c.name;
        } else {
            EXPECT_EQ(readFile(path), c.text) << c.name;
        }
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(Autostart::followMove(path, "/new/place/dramwell"));
    EXPECT_FALSE(std::filesystem::exists(path)) << "no entry is made where there was none";
}

} // namespace
