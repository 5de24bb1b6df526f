// The shell's own decisions, driven from inside the process: the menu as it is rebuilt, the
// refill sound, the tooltip.
#include "app/AppModel.hpp"
#include "app/Shell.hpp"
#include "app/session/Notify.hpp"
#include "app/session/Sound.hpp"
#include "core/settings/Store.hpp"

#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

#include "app/windows/DeviceView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs a real Shell over a real Store and AppModel inside the test process and checks what it does
// through its menu, popup, mini player and sounds. Each test gets its own temporary home with the
// config directory pointed into it, so login entries can be written and read there without
// touching the user's. SetUp builds store, model and shell in that order, and each test then calls
// start() itself. Sounds arrive through an observer that records them in the fixture.
struct ShellFixture : ::testing::Test {
    TempDir home;
    std::unique_ptr<Store> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Shell> shell;
    // Name, volume and whether only the tail was asked for, in the order the observer was called.
    std::vector<std::tuple<std::string, float, bool>> sounds;

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        store = std::make_unique<Store>(
            Store::Locations{home / "settings.json", home / "claude.json", home / "projects"});
        model = std::make_unique<AppModel>(*store, Clock::system());
        shell = std::make_unique<Shell>(*store, *model);
        SFX::setObserver(
            [this](const std::string& n, float v, bool tail) { sounds.emplace_back(n, v, tail); });
    }
    void TearDown() override {
        // The observer captures this fixture, so it is cleared first; a later sound would
        // otherwise write into a destroyed vector.
        SFX::setObserver({});
        // The shell goes before the model it was built on. The store is left to the fixture's
        // destructor, which destroys members in reverse order and so frees it before the temporary
        // directory.
        shell.reset();
        model.reset();
        unsetenv("XDG_CONFIG_HOME");
    }

    std::vector<std::string> menuTexts() {
        // Emitting the signal by hand triggers the rebuild without opening a menu on screen, which
        // would need someone to dismiss it.
        emit shell->menu().aboutToShow();
        std::vector<std::string> out;
        for (QAction* a : shell->menu().actions())
            out.push_back(a->isSeparator() ? "---" : a->text().toStdString());
        return out;
    }
    // Index 2 is the third entry, "Open at Login". This does not refresh the menu, so menuTexts()
    // must run first for the check mark to be current.
    QAction* loginAction() { return shell->menu().actions().at(2); }
};

TEST_F(ShellFixture, MenuIsRebuiltFromTheStateEachTimeItOpens) {
    shell->start();
    using V = std::vector<std::string>;
    EXPECT_EQ(menuTexts(),
              (V{"Refresh Now", "Show Mini Player", "Open at Login", "---", "Quit Dramwell"}));
    EXPECT_TRUE(loginAction()->isCheckable());
    EXPECT_FALSE(loginAction()->isChecked());

    shell->toggleMini();
    EXPECT_EQ(menuTexts()[1], "Hide Mini Player");
    shell->toggleMini();
    EXPECT_EQ(menuTexts()[1], "Show Mini Player") << "created, then hidden";

    shell->toggleLoginItem();
    // Called only for the rebuild; the texts are not needed.
    menuTexts();
    EXPECT_TRUE(loginAction()->isChecked());
    // The file still exists after this, so the check mark has to follow its contents and not its
    // mere presence.
    writeFile(home / "config/autostart/org.dramwell.Dramwell.desktop",
              "[Desktop Entry]\nHidden=true\n");
    menuTexts();
    EXPECT_FALSE(loginAction()->isChecked()) << "a hidden entry is not in force";

    // An earlier build's entry counts, and turning "Open at Login" off removes it too.
    const std::string former = home / "config/autostart/dramwell.desktop";
    // The current entry is still hidden here, so only this file can turn the check mark on again.
    writeFile(former, "[Desktop Entry]\nType=Application\nExec=/old/dramwell\n");
    menuTexts();
    EXPECT_TRUE(loginAction()->isChecked());
    shell->toggleLoginItem();
    menuTexts();
    EXPECT_FALSE(loginAction()->isChecked());
    EXPECT_FALSE(std::filesystem::exists(former));
}

TEST_F(ShellFixture, RefillNotificationPlaysTheRechargeTail) {
    store->set(Settings::notifyOnReset, true); // else the model withdraws it at its next tick
    shell->start();
    // A zero delay is not immediate: short delays wait one second, as NotifyTest checks, so the
    // wait below allows five.
    Notify::scheduleRefill(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return !sounds.empty(); }, 5000));
    EXPECT_EQ(sounds.front(), std::make_tuple(std::string("shield_recharge"), 0.35f, true));
    // Withdraws the notification so that it does not linger into the next test.
    Notify::removeRefill();
}

TEST_F(ShellFixture, PopupOpensOnTheGaugeAndPopOutSwapsToTheMiniPlayer) {
    shell->start();
    shell->openPopup();
    ASSERT_TRUE(waitUntil([&] { return shell->popupVisible(); }, 3000));
    shell->togglePopup();
    EXPECT_FALSE(shell->popupVisible());
    shell->togglePopup();
    EXPECT_FALSE(shell->popupVisible()) << "the click that just closed it does not reopen it";
    // Outlasts the short spell after a closing in which a toggle is ignored, so the next one opens
    // the popup again.
    spin(400);
    shell->togglePopup();
    EXPECT_TRUE(shell->popupVisible());
    shell->toggleMini();
    EXPECT_TRUE(shell->miniVisible());
    EXPECT_FALSE(shell->popupVisible()) << "showing the mini player closes the popup";
    // The open state is also kept in the settings, not just in the window.
    EXPECT_EQ(store->get(Settings::miniOpen), true);
}

// What a screen reader finds: the popup among the application's windows (Qt leaves windows of
// the popup kind out), with the device in it; and the keys work from the first one pressed.
TEST_F(ShellFixture, ThePopupIsInTheAccessibleTreeWithTheKeyboardsFocus) {
    shell->start();
    shell->openPopup();
    ASSERT_TRUE(waitUntil([&] { return shell->popupVisible(); }, 3000));
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    DeviceView* device = nullptr;
    // Only visible windows and their direct children are searched, so a device in a hidden window
    // does not count.
    for (int i = 0; i < app->childCount() && !device; ++i) {
        QAccessibleInterface* w = app->child(i);
        if (!w || !w->object() || !qobject_cast<QWidget*>(w->object())->isVisible()) continue;
        for (int k = 0; k < w->childCount(); ++k)
            if (QAccessibleInterface* c = w->child(k);
                c && c->text(QAccessible::Name) == "Dramwell")
                device = qobject_cast<DeviceView*>(c->object());
    }
    ASSERT_NE(device, nullptr) << "no device in the tree while the popup shows";
    EXPECT_EQ(device->window()->windowType(), Qt::Popup) << "the popup's kind on this desktop";
    // Focus arrives through the event loop. Stopping here on failure also keeps the key presses
    // below from going to a null widget.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == device; }, 3000))
        << "the device has the keyboard when the popup opens";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(device->look.screen, Screen::settings);
    // The device leaves Escape unaccepted, so it passes up to the popup's window, even from the
    // settings screen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(shell->popupVisible());
}

} // namespace
