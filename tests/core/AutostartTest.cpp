// "Open at Login" as an XDG autostart entry.
#include "core/Autostart.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(Autostart, ExecArgumentQuoting) {
    struct Case {
        std::string in, want;
    };
    // Two layers of escaping show in the backslash case: quoting turns the one backslash into two,
    // and string escaping turns those into four. A percent sign is doubled but asks for no quotes
    // by itself. A newline needs quotes but only the string layer, so it comes out as one
    // backslash and an n.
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

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
    TempDir dir;
    const std::string path = dir / "config/autostart/dramwell.desktop";
    EXPECT_FALSE(Autostart::enabled(path));
    EXPECT_FALSE(Autostart::setEnabled(path, true, "/opt/my apps/dramwell"));
    EXPECT_TRUE(Autostart::enabled(path));
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/dramwell\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_FALSE(Autostart::setEnabled(path, false, ""));
    EXPECT_FALSE(Autostart::enabled(path));
    EXPECT_FALSE(Autostart::setEnabled(path, false, "")) << "removing what is gone is no error";
}

TEST(Autostart, HiddenEntriesAreNotInForce) {
    TempDir dir;
    const std::string path = dir / "dramwell.desktop";
    struct Case {
        std::string text;
        bool enabled;
    };
    // What switches these entries off is Hidden=true in the [Desktop Entry] group. Spaces round
    // the equals sign do not matter, and the same key under [Desktop Action a] is ignored. An
    // empty file has no such key, so its mere presence counts as on.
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

TEST(Autostart, FailuresComeBackAsText) {
    TempDir dir;
    // A regular file stands where a folder is needed, so nothing can be created below it, whatever
    // rights the test runs with.
    writeFile(dir / "file", "not a folder");
    const auto write = Autostart::setEnabled(dir / "file/autostart/dramwell.desktop", true, "/x");
    ASSERT_TRUE(write);
    EXPECT_NE(write->find("file/autostart"), std::string::npos) << *write;
    // The inner folder keeps taken.desktop from being empty, so even a call that can remove empty
    // folders fails on it.
    makeDirs(dir / "taken.desktop/inside"); // a folder where the entry should be
    const auto remove = Autostart::setEnabled(dir / "taken.desktop", false, "");
    ASSERT_TRUE(remove);
    EXPECT_NE(remove->find("taken.desktop"), std::string::npos) << *remove;
}

} // namespace
