// The device widget driven by real mouse events.
#include "app/windows/DeviceView.hpp"
#include "app/session/Sound.hpp"
#include "core/settings/Store.hpp"

#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct ViewFixture : ::testing::Test {
    TempDir dir;
    Store store{{dir / "settings.json", dir / "claude.json", dir / "projects"}};
    DeviceView view{store};
    int popouts = 0;
    std::vector<std::pair<std::string, float>> sounds;

    void SetUp() override {
        view.resize(360, 660); // design units one to one
        view.onPopout = [this] { ++popouts; };
        SFX::setObserver(
            [this](const std::string& n, float v, bool) { sounds.emplace_back(n, v); });
        Motion::setReduceMotion(false);
    }
    void TearDown() override { SFX::setObserver({}); }

    QPoint key(int i) const {
        return view.layoutInDesign().buttonRects[size_t(i)].center().toPoint();
    }
    void click(QPoint p) {
        QTest::mousePress(&view, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, p);
    }
};

TEST_F(ViewFixture, KeyActionsOnEveryScreen) {
    click(key(0));
    EXPECT_EQ(view.look.screen, Screen::stats);
    EXPECT_EQ(view.look.statsPage, 0);
    for (int want : {1, 2, 3, 0}) {
        click(key(1));
        EXPECT_EQ(view.look.statsPage, want);
    }
    click(key(2));
    EXPECT_EQ(popouts, 1);
    click(key(0));
    EXPECT_EQ(view.look.screen, Screen::gauge);
    click(key(2));
    EXPECT_EQ(popouts, 2);
    click(key(1));
    EXPECT_EQ(view.look.screen, Screen::settings);
    EXPECT_EQ(view.look.settingsSel, 0);
    for (int i = 1; i <= 9; ++i) {
        click(key(1));
        EXPECT_EQ(view.look.settingsSel, i % 9);
    }
    for (int i = 0; i < 4; ++i) click(key(1)); // row 4: CACHE
    click(key(2));
    EXPECT_TRUE(store.get(Settings::includeCacheReads));
    click(key(0));
    EXPECT_EQ(view.look.screen, Screen::gauge);
    click(key(1));
    EXPECT_EQ(view.look.settingsSel, 0); // entering settings starts at the top
}

// The keys from the keyboard: Left, Down, Right (or 1, 2, 3) as the three keys, Return or space
// as a tap on the screen; what each does is what the pointer's press does.
TEST_F(ViewFixture, TheKeysFromTheKeyboard) {
    const struct {
        Qt::Key key;
        Screen screen;
        int page;
    } steps[] = {{Qt::Key_Left, Screen::stats, 0},
                 {Qt::Key_Down, Screen::stats, 1},
                 {Qt::Key_2, Screen::stats, 2},
                 {Qt::Key_1, Screen::gauge, 2}, // the stats page is left as it was
                 {Qt::Key_Down, Screen::settings, 2}};
    for (const auto& s : steps) {
        QTest::keyClick(&view, s.key);
        EXPECT_EQ(view.look.screen, s.screen) << s.key;
        EXPECT_EQ(view.look.statsPage, s.page) << s.key;
    }
    QTest::keyClick(&view, Qt::Key_Down); // row 1 ...
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down); // ... row 4: CACHE
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(store.get(Settings::includeCacheReads));
    EXPECT_GT(view.look.btnFlash[2], 0.5) << "lit as a press";
    QTest::keyClick(&view, Qt::Key_3);
    EXPECT_FALSE(store.get(Settings::includeCacheReads));
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(popouts, 1);
    // On the gauge screen Return and space tap the screen: large print on and off.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(store.get(Settings::largePrint));
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(store.get(Settings::largePrint));
    // Other keys are the window's (Escape closes the popup).
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &esc);
    EXPECT_FALSE(esc.isAccepted());
}

// What assistive tools read follows the keys: what each does now, and what the screen shows.
TEST_F(ViewFixture, TheAccessibleTextFollowsTheKeys) {
    GaugeState s;
    s.fraction = 0.42;
    view.update(s, Theme::pager(), {});
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    const std::string statsKeys = ". Left: Gauge. Down: Next Page. Right: Mini Player.";
    const struct {
        Qt::Key key;
        std::string start, end; // of the description
        const char* valueStart;
    } steps[] = {
        {Qt::Key_Left, "Stats, page 1 of 4, estimated. Session 42 percent left, ", statsKeys,
         "Stats, page 1 of 4, estimated. Session 42 percent left, "},
        {Qt::Key_Down, "Stats, page 2 of 4, estimated. Source: local logs.", statsKeys,
         "Stats, page 2 of 4, "},
        {Qt::Key_Left, "Left: Stats. Down: Settings. Right: Mini Player. Return: large print.", "",
         "Session 42 percent left"},
        {Qt::Key_Down, "Settings, ", ". Left: Gauge. Down: Next Setting. Right: Change Setting.",
         "Settings, "},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key);
        // The screen, then the keys: a change a screen reader speaks.
        const std::string description = a->text(QAccessible::Description).toStdString();
        EXPECT_EQ(description.rfind(step.start, 0), 0u) << description;
        ASSERT_GE(description.size(), step.end.size()) << description;
        EXPECT_EQ(description.substr(description.size() - step.end.size()), step.end);
        EXPECT_TRUE(a->text(QAccessible::Value).startsWith(step.valueStart))
            << a->text(QAccessible::Value).toStdString();
    }
    // The selected setting and its value, changing with the right key.
    const QString before = a->text(QAccessible::Value);
    EXPECT_TRUE(before.startsWith("Settings, Plan: ")) << before.toStdString();
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(),
              "Settings, " + view.settingRows()[0].said +
                  ". Left: Gauge. Down: Next Setting. Right: Change Setting.");
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_TRUE(a->text(QAccessible::Value).startsWith("Settings, Tank: 15 million tokens; "))
        << a->text(QAccessible::Value).toStdString();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(a->text(QAccessible::Value).startsWith("Settings, Tank: 30 million tokens; "))
        << a->text(QAccessible::Value).toStdString();
}

// What a screen reader is told without asking: the state as the device takes the focus, when
// its words change while it has it (a countdown ticking on is no news), and back on the gauge.
TEST_F(ViewFixture, TheStateIsToldAsNewsWhileTheDeviceHasTheFocus) {
    static std::vector<std::string> told;
    static int levelChanges = 0;
    told.clear();
    levelChanges = 0;
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (e->type() == QAccessible::Announcement)
            told.push_back(static_cast<QAccessibleAnnouncementEvent*>(e)->message().toStdString());
#endif
        if (e->type() == QAccessible::ValueChanged) ++levelChanges;
    });
    // The bridge to the bus comes up with the event loop.
    ASSERT_TRUE(waitUntil([] { return QAccessible::isActive(); }, 5000))
        << "run with the accessibility bus up";
    GaugeState s;
    s.fraction = 0.42;
    s.resetSeconds = 3000;
    view.update(s, Theme::pager(), {});
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    const auto later = [&](double fraction, int64_t reset) {
        QTest::qWait(1100); // at most one change a second is told
        s.fraction = fraction;
        s.resetSeconds = reset;
        view.update(s, Theme::pager(), {});
        QTest::qWait(50);
    };
    later(0.42, 2940);
    later(0.30, 2880);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Left);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Session 42 percent left, resets in 50 minutes, estimated",
                        "Session 30 percent left, resets in 48 minutes, estimated",
                        "Session 30 percent left, resets in 48 minutes, estimated"}));
    EXPECT_EQ(a->valueInterface(), nullptr) << "announced, so no level to read the keys again";
#else
    EXPECT_TRUE(told.empty());
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 30);
    EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 100);
#endif
    EXPECT_GE(levelChanges, 3);
    // Nothing is told while another window has the focus.
    view.clearFocus();
    const size_t before = told.size();
    later(0.20, 2820);
    EXPECT_EQ(told.size(), before);
    QAccessible::installUpdateHandler(nullptr);
}

TEST_F(ViewFixture, SlidingOffAKeyCancels) {
    QTest::mousePress(&view, Qt::LeftButton, {}, key(0));
    EXPECT_EQ(view.pressed, 0);
    view.tick();
    EXPECT_DOUBLE_EQ(view.look.btnFlash[0], 0.55);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, key(1));
    EXPECT_EQ(view.look.screen, Screen::gauge);
    EXPECT_FALSE(view.pressed);
    view.tick();
    EXPECT_NEAR(view.look.btnFlash[0], 0.55 - 0.55 * 0.14, 1e-12); // fading
}

// Only a left press released on the part it began on does anything; a right click asks for
// the menu and the middle button does nothing.
TEST_F(ViewFixture, OnlyALeftClickOnOnePartActs) {
    std::vector<QPoint> menus;
    view.onContextMenu = [&](QPoint at) { menus.push_back(at); };
    const QPoint screen = view.layoutInDesign().lcdRect.center().toPoint();
    const struct {
        const char* what;
        Qt::MouseButton button;
        QPoint from, to;
        size_t menus;
    } cases[] = {{"key slid onto the screen", Qt::LeftButton, key(0), screen, 0},
                 {"screen slid onto a key", Qt::LeftButton, screen, key(2), 0},
                 {"right click on a key", Qt::RightButton, key(1), key(1), 1},
                 {"right click on the screen", Qt::RightButton, screen, screen, 1},
                 {"middle click on a key", Qt::MiddleButton, key(0), key(0), 0},
                 {"middle click on the screen", Qt::MiddleButton, screen, screen, 0}};
    for (const auto& c : cases) {
        menus.clear();
        QTest::mousePress(&view, c.button, {}, c.from);
        QTest::mouseRelease(&view, c.button, {}, c.to);
        EXPECT_EQ(view.look.screen, Screen::gauge) << c.what;
        EXPECT_EQ(view.look.settingsSel, 0) << c.what;
        EXPECT_FALSE(store.get(Settings::largePrint)) << c.what;
        EXPECT_EQ(menus.size(), c.menus) << c.what;
        EXPECT_FALSE(view.pressed) << c.what;
    }
    EXPECT_EQ(popouts, 0);
}

TEST_F(ViewFixture, ScreenTapsAndEmblemSounds) {
    const QPoint screen = view.layoutInDesign().lcdRect.center().toPoint();
    click(screen);
    EXPECT_TRUE(store.get(Settings::largePrint));
    click(screen);
    EXPECT_FALSE(store.get(Settings::largePrint));
    click(key(0)); // on the stats screen a tap does nothing
    click(screen);
    EXPECT_FALSE(store.get(Settings::largePrint));

    const QPoint emblem = view.layoutInDesign().emblemRect.center().toPoint();
    const struct {
        const Theme& theme;
        const char* sound; // "" for none
    } cases[] = {{Theme::xbox(), "xbox_startup"},
                 {Theme::ps2(), "ps2_startup"},
                 {Theme::pager(), ""},
                 {Theme::xray(), ""}};
    for (const auto& c : cases) {
        sounds.clear();
        view.look.theme = c.theme;
        click(emblem);
        if (*c.sound) {
            ASSERT_EQ(sounds.size(), 1u) << c.theme.id;
            EXPECT_EQ(sounds[0].first, c.sound);
            EXPECT_FLOAT_EQ(sounds[0].second, 0.2f);
        } else {
            EXPECT_TRUE(sounds.empty()) << c.theme.id;
        }
    }
}

TEST_F(ViewFixture, EasingReduceMotionAndIdle) {
    view.show(); // a device on screen eases; a hidden one is settled (below)
    GaugeState s;
    s.fraction = 0;
    view.update(s, Theme::pager(), {});
    view.tick();
    EXPECT_NEAR(view.look.displayFraction, 0.82, 1e-12);
    for (int i = 0; i < 200; ++i) view.tick();
    EXPECT_EQ(view.look.displayFraction, 0);
    EXPECT_FALSE(view.tick()); // idle: nothing to redraw
    Motion::setReduceMotion(true);
    s.fraction = 0.7;
    view.update(s, Theme::pager(), {});
    view.tick();
    EXPECT_EQ(view.look.displayFraction, 0.7);
    QTest::mousePress(&view, Qt::LeftButton, {}, key(2));
    view.tick();
    EXPECT_EQ(view.look.btnFlash[2], 1);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, key(2));
    view.tick();
    EXPECT_EQ(view.look.btnFlash[2], 0);
    Motion::setReduceMotion(false);

    // A change while hidden is not swept to when the device next appears.
    view.hide();
    s.fraction = 0.62;
    view.update(s, Theme::pager(), {});
    EXPECT_EQ(view.look.displayFraction, 0.62);
    view.show();
    EXPECT_EQ(view.look.displayFraction, 0.62);
    EXPECT_FALSE(view.tick());
}

TEST_F(ViewFixture, PreviewPressAndAccessibility) {
    view.previewPress(3, 1);
    view.previewPress(-1, 1);
    EXPECT_EQ(view.look.btnFlash, (std::array<double, 3>{0, 0, 0}));
    view.previewPress(1, 0.4);
    EXPECT_EQ(view.look.btnFlash[1], 0.4);
    GaugeState s;
    s.fraction = 0.42;
    s.resetSeconds = 12300;
    s.weekFraction = 0.8;
    s.live = true;
    view.update(s, Theme::pager(), {});
    EXPECT_EQ(view.accessibleName(), "Dramwell");
    EXPECT_EQ(
        view.accessibilityValue(),
        "Session 42 percent left, resets in 3 hours 25 minutes, weekly 80 percent left, live");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Grouping);
    EXPECT_EQ(a->text(QAccessible::Name), "Dramwell");
    EXPECT_EQ(a->text(QAccessible::Value), view.accessibilityValue());
    // The value is its text too, which a screen reader reads of an object that is no control.
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->text(0, -1), view.accessibilityValue());
    EXPECT_EQ(a->textInterface()->characterCount(), view.accessibilityValue().size());
}

// The three keys are buttons named for what they do on the screen shown, and pressed as keys.
TEST_F(ViewFixture, TheKeysAreButtonsThatSayWhatTheyDo) {
    view.show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    // The state in words as a label first, which a screen reader speaks as the device takes
    // the focus; then the keys.
    ASSERT_EQ(a->childCount(), 4);
    EXPECT_EQ(a->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), view.accessibilityValue());
    const auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* k = a->child(i + 1);
            EXPECT_EQ(k->role(), QAccessible::Button);
            EXPECT_EQ(k->parent(), a);
            EXPECT_EQ(a->indexOfChild(k), i + 1);
            EXPECT_EQ(k->rect().size(), view.keyRects()[size_t(i)].size());
            out.push_back(k->text(QAccessible::Name).toStdString());
        }
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Stats", "Settings", "Mini Player"}));
    QAccessibleActionInterface* down = a->child(2)->actionInterface();
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_EQ(down->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"Down"});
    down->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.look.screen, Screen::settings);
    EXPECT_EQ(names(), (std::vector<std::string>{"Gauge", "Next Setting", "Change Setting"}));
    EXPECT_TRUE(a->text(QAccessible::Value).startsWith("Settings, Plan: "))
        << a->text(QAccessible::Value).toStdString();
    // The compact device has no keys: its state's label, then its close button.
    DeviceView mini(store);
    mini.look.compact = true;
    mini.resize(280, 400);
    mini.setupCompactChrome();
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(&mini);
    ASSERT_EQ(m->childCount(), 2);
    EXPECT_EQ(m->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(m->child(0)->text(QAccessible::Name), mini.accessibilityValue());
    EXPECT_EQ(m->child(1)->text(QAccessible::Name), "Close mini player");
}

TEST_F(ViewFixture, CompactChromeAndCloseButton) {
    view.setupCompactChrome();
    EXPECT_EQ(view.closeButton(), nullptr); // full size: no button
    DeviceView mini(store);
    mini.look.compact = true;
    mini.resize(280, 400);
    int closes = 0;
    mini.onClose = [&] { ++closes; };
    mini.setupCompactChrome();
    mini.setupCompactChrome();
    EXPECT_EQ(mini.findChildren<MiniCloseButton*>().size(), 1);
    MiniCloseButton* b = mini.closeButton();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), QRect(240, 12, 28, 28));
    EXPECT_EQ(b->accessibleName(), "Close mini player");
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(closes, 1);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(14, 14));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 60)); // released outside: cancelled
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(b->pressed);
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(14, 14));
    QTest::mouseClick(b, Qt::MiddleButton, {}, QPoint(14, 14));
    EXPECT_EQ(closes, 1) << "only the left button closes";
    // A press on the button, wobbled and released on it, closes and never moves the window,
    // even after a press on the face that could have left a drag behind.
    mini.move(300, 200);
    const QPoint face = mini.layoutInDesign().lcdRect.center().toPoint();
    QTest::mousePress(&mini, Qt::LeftButton, {}, face);
    QTest::mouseRelease(&mini, Qt::LeftButton, {}, face);
    store.set(Settings::largePrint, false);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(14, 14));
    for (const QPoint d : {QPoint(6, 3), QPoint(20, -9), QPoint(1, 1)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(14, 14) + d,
                         b->mapToGlobal(QPointF(14, 14) + d), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
    }
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(mini.pos(), QPoint(300, 200)) << "the window stayed";
    closes = 1;
    EXPECT_TRUE(b->accessibilityPerformPress());
    EXPECT_EQ(closes, 2);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Close mini player");
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(closes, 3);
    // From the keyboard: Tab from the device reaches it, and Space or Return closes.
    EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    mini.show();
    mini.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mini));
    mini.setFocus();
    QTest::keyClick(&mini, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), b);
    for (const auto k : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(b, k);
    EXPECT_EQ(closes, 5);
    QTest::keyClick(b, Qt::Key_A);
    EXPECT_EQ(closes, 5);
    // The compact screen flips large print wherever the full device would be on another screen.
    mini.look.screen = Screen::settings;
    const QPoint screen = mini.layoutInDesign().lcdRect.center().toPoint();
    QTest::mouseClick(&mini, Qt::LeftButton, {}, screen);
    EXPECT_TRUE(store.get(Settings::largePrint));
}

TEST(Sounds, ResourcesAndSilentFailure) {
    const auto shield = Res::url("shield_recharge", "mp3");
    ASSERT_TRUE(shield) << "the build puts the sounds beside the executables";
    EXPECT_NE(shield->find("Brimlet_Brimlet.bundle/shield_recharge.mp3"), std::string::npos);
    EXPECT_FALSE(Res::url("no_such_sound", "mp3"));
    SFX::play("no_such_sound", 0.5f); // silent
    EXPECT_FALSE(SFX::cached("no_such_sound"));
    SFX::play("xbox_startup", 0.2f);
    EXPECT_EQ(SFX::cached("xbox_startup"), SFX::available()); // no audio output: no player
}

} // namespace

#include <QProcess>

namespace {

// Plays the tail of the recharge sound into a null sink and measures what came out.
TEST(SoundCapture, TailPlaysOnlyTheLastSeconds) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "skipped: needs a session with sound";
    ASSERT_TRUE(SFX::available());
    TempDir dir;
    const QString wav = QString::fromStdString(dir / "capture.wav");
    QProcess rec;
    rec.start("parec", {"-d", "dramwell_sink.monitor", "--file-format=wav", wav});
    ASSERT_TRUE(rec.waitForStarted(5000));
    QTest::qWait(400);
    SFX::playTail("shield_recharge", 2, 0.35f); // a 3.1-second file
    QTest::qWait(3500);
    rec.terminate();
    rec.waitForFinished(5000);
    // Trim the silence at both ends and take the length of what was heard.
    const QString trimmed = QString::fromStdString(dir / "trimmed.wav");
    QProcess sox;
    sox.start("sox", {wav, trimmed, "silence", "1", "0.02", "0.5%", "reverse", "silence", "1",
                      "0.02", "0.5%", "reverse"});
    ASSERT_TRUE(sox.waitForFinished(10000));
    QProcess soxi;
    soxi.start("soxi", {"-D", trimmed});
    ASSERT_TRUE(soxi.waitForFinished(5000));
    const double heard = soxi.readAllStandardOutput().trimmed().toDouble();
    EXPECT_GT(heard, 1.6);
    EXPECT_LT(heard, 2.5); // the whole file would be about 3 s
}

} // namespace

#include <QWindow>

namespace {

// The compact device moves its window when dragged anywhere on it (needs a window manager).
TEST(CompactDrag, DraggingMovesTheWindow) {
    if (!std::getenv("DRAMWELL_WM"))
        GTEST_SKIP() << "skipped: needs a session with a window manager";
    TempDir dir;
    Store store({dir / "settings.json", dir / "claude.json", dir / "projects"});
    DeviceView mini(store);
    mini.look.compact = true;
    mini.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    mini.resize(280, 400);
    mini.move(100, 100);
    mini.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
    // Where the window really is, as the X server says (the window manager may place it).
    auto where = [&] {
        QProcess p;
        p.start("xdotool", {"getwindowgeometry", "--shell", QString::number(mini.winId())});
        p.waitForFinished(5000);
        QPoint pos;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("X=")) pos.setX(line.mid(2).toInt());
            if (line.startsWith("Y=")) pos.setY(line.mid(2).toInt());
        }
        return pos;
    };
    QTest::qWait(500);
    const QPoint before = where();
    auto xdo = [](const QStringList& args) {
        QProcess p;
        p.start("xdotool", args);
        p.waitForFinished(5000);
    };
    const QPoint grab = before + QPoint(140, 200);
    xdo({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    QTest::qWait(150);
    xdo({"mousedown", "1"});
    QTest::qWait(150);
    for (int s = 1; s <= 10; ++s) {
        xdo({"mousemove", QString::number(grab.x() + 20 * s), QString::number(grab.y() + 10 * s)});
        QTest::qWait(50);
    }
    xdo({"mouseup", "1"});
    QTest::qWait(500);
    const QPoint after = where();
    EXPECT_NEAR(after.x() - before.x(), 200, 12) << "from " << before.x() << " to " << after.x();
    EXPECT_NEAR(after.y() - before.y(), 100, 12) << "from " << before.y() << " to " << after.y();
    EXPECT_FALSE(
        store.get(Settings::largePrint)); // released on the screen, but a drag is not a tap
}

} // namespace
