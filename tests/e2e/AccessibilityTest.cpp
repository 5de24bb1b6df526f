// The program as a screen reader meets it: its objects read over AT-SPI (at-spi2-core's bus,
// read with tests/e2e/a11y.py as Orca reads them) and the keyboard alone, with no click, from
// opening the popup to closing it.
#include "Desktop.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>

using namespace desktop;
using namespace testsupport;

namespace {

// The program's accessible objects that show, as a screen reader reads them.
nlohmann::json tree() {
    const auto j = nlohmann::json::parse(sh("/usr/bin/python3 " A11Y_SCRIPT " tree 2>/dev/null"),
                                         nullptr, false);
    return j.is_array() ? j : nlohmann::json::array();
}

// at-spi2-core 2.46 names the button role "push button", 2.56 "button".
bool isRole(const nlohmann::json& o, const std::string& role) {
    return o["role"] == role || (role == "push button" && o["role"] == "button");
}

// The first object of that role and name that shows, or null.
nlohmann::json find(const nlohmann::json& t, const std::string& role, const std::string& name) {
    for (const auto& o : t)
        if (isRole(o, role) && o["name"] == name &&
            std::find(o["states"].begin(), o["states"].end(), "showing") != o["states"].end())
            return o;
    return nullptr;
}

nlohmann::json device() {
    return find(tree(), "panel", "Dramwell");
}

// The device's text (its spoken value) once it starts with `start`.
bool saysSoon(const std::string& start, int ms = 5000) {
    return waitUntil(
        [&] {
            const auto d = device();
            return !d.is_null() && d.value("text", "").rfind(start, 0) == 0;
        },
        ms);
}

std::vector<std::string> keyNames() {
    std::vector<std::string> out;
    const auto t = tree();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i]["role"] == "panel" && t[i]["name"] == "Dramwell")
            for (size_t k = i + 1; k < t.size() && t[k]["depth"] > t[i]["depth"]; ++k)
                if (isRole(t[k], "push button")) out.push_back(t[k]["name"]);
    return out;
}

TEST(A11y, AScreenReaderHearsTheGaugeAndTheKeyboardAloneWorksIt) {
    Home home; // 5.7M of a 15M tank: 62 % left
    App app(home);
    ASSERT_TRUE(waitUntil([] { return !tree().empty(); }, 15000))
        << "the program is not on the accessibility bus\n"
        << app.err();
    spin(1000);
    // Opened by a second start: no click anywhere.
    ASSERT_EQ(run({DRAMWELL_BIN}, sessionEnv(home), 20).status, 0);
    ASSERT_TRUE(saysSoon("Session 62 percent left, resets in ")) << device().dump() << app.err();
    const auto d = device();
    EXPECT_EQ(d["description"],
              "Left: Stats. Down: Settings. Right: Mini Player. Return: large print.");
    EXPECT_NE(std::find(d["states"].begin(), d["states"].end(), "focused"), d["states"].end())
        << "the device has the keyboard as the popup opens: " << d.dump();
    // Whole hours leave the minutes out: "in 4 hours," as much as "in 4 hours 12 minutes,".
    EXPECT_TRUE(std::regex_search(d["text"].get<std::string>(),
                                  std::regex("resets in [0-9]+ hours?( [0-9]+ minutes?)?, ")))
        << "durations in words: " << d.dump();
    EXPECT_EQ(keyNames(), (std::vector<std::string>{"Stats", "Settings", "Mini Player"}));
    // The same words as a label inside it, which Orca speaks as the panel takes the focus.
    const auto t = tree();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const nlohmann::json& o) {
        return o["role"] == "label" &&
               o.value("name", "").rfind("Session 62 percent left, resets in ", 0) == 0;
    })) << t.dump();

    // The value follows the state: more tokens used.
    writeFile(home.dir / ".claude/projects/p/t.jsonl",
              usageLine(isoFromNow(-60), "claude-opus-4", 3'000'000, 0) + "\n");
    EXPECT_TRUE(saysSoon("Session 42 percent left", 15000)) << device().dump();

    // Left: the stats, its figures in words; Left again, the gauge.
    keys("Left");
    ASSERT_TRUE(saysSoon("Stats, page 1 of 4, estimated. Session 42 percent left, "))
        << device().dump();
    EXPECT_NE(device()["text"].get<std::string>().find("This PC: 8.7 million tokens in 5 hours"),
              std::string::npos)
        << device().dump();
    EXPECT_EQ(keyNames(), (std::vector<std::string>{"Gauge", "Next Page", "Mini Player"}));
    keys("Left");
    ASSERT_TRUE(saysSoon("Session 42 percent left")) << device().dump();

    // Down: the settings, the row and its value heard; Down again, the next row; Right changes
    // it, and the new value is heard.
    keys("Down");
    ASSERT_TRUE(saysSoon("Settings, Plan: ")) << device().dump();
    EXPECT_EQ(keyNames(), (std::vector<std::string>{"Gauge", "Next Setting", "Change Setting"}));
    keys("Down");
    ASSERT_TRUE(saysSoon("Settings, Tank: ")) << device().dump();
    const std::string before = device()["text"];
    keys("Right");
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto now = device();
            return !now.is_null() && now["text"] != before &&
                   now.value("text", "").rfind("Settings, Tank: ", 0) == 0;
        },
        5000))
        << before;
    // Left: the gauge again; Return: large print; Escape closes.
    keys("Left");
    EXPECT_TRUE(saysSoon("Session ")) << device().dump();
    keys("Return");
    EXPECT_TRUE(waitUntil(
        [&] {
            return nlohmann::json::parse(home.settings(), nullptr, false)
                .value("largePrint", false);
        },
        3000));
    keys("Escape");
    EXPECT_TRUE(waitUntil([] { return device().is_null(); }, 5000)) << "the popup stays";

    // The mini player, opened from the keyboard; its close button pressed as a screen reader
    // does.
    ASSERT_EQ(run({DRAMWELL_BIN}, sessionEnv(home), 20).status, 0);
    ASSERT_TRUE(saysSoon("Session "));
    keys("Right");
    nlohmann::json close;
    ASSERT_TRUE(waitUntil(
        [&] { return !(close = find(tree(), "push button", "Close mini player")).is_null(); },
        5000));
    // Its device has the keyboard, out of the popup that had it, and says the state as well,
    // with no keys to describe.
    EXPECT_TRUE(waitUntil(
        [] {
            const auto d = device();
            return !d.is_null() && std::find(d["states"].begin(), d["states"].end(), "focused") !=
                                       d["states"].end();
        },
        5000))
        << device().dump();
    ASSERT_TRUE(waitUntil(
        [] {
            const auto d = device();
            return !d.is_null() &&
                   std::regex_search(d.value("text", ""),
                                     std::regex("^Session [0-9]+ percent left, resets in "));
        },
        5000))
        << device().dump();
    EXPECT_EQ(device()["description"], "") << device().dump();
    EXPECT_EQ(close["actions"], nlohmann::json::array({"Press"}));
    EXPECT_NE(std::find(close["states"].begin(), close["states"].end(), "focusable"),
              close["states"].end());
    sh("/usr/bin/python3 " A11Y_SCRIPT " press 'Close mini player'");
    EXPECT_TRUE(waitUntil([] { return !miniPlayer(); }, 5000)) << "the mini player stays";
    app.stop();
}

} // namespace
