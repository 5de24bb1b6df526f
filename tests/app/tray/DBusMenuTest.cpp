// The panel's view of the menu, without a bus: what GetLayout lays out and what a click runs.
#include "app/tray/DBusMenu.hpp"
#include "app/tray/StatusNotifierItem.hpp"

#include "support/QtWait.hpp"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QStringList labels(const DBusMenuLayout& root) {
    QStringList out;
    for (const QVariant& v : root.children) {
        const auto child = v.value<DBusMenuLayout>();
        out << (child.properties.value("type").toString() == "separator"
                    ? QStringLiteral("---")
                    : child.properties.value("label").toString());
    }
    return out;
}

TEST(DBusMenu, LeadingEntryFirstAndClicksRunTheirEntries) {
    QMenu menu;
    int refreshed = 0, shown = 0, rebuilt = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++rebuilt; });
    menu.addAction("Refresh Now", [&] { ++refreshed; })->setShortcut(QKeySequence("Ctrl+R"));
    QAction* login = menu.addAction("Open at Login");
    login->setCheckable(true);
    login->setChecked(true);
    menu.addSeparator();
    DBusMenu m(&menu);
    EXPECT_EQ(labels(m.layout(0, -1, {})), (QStringList{"Refresh Now", "Open at Login", "---"}));
    const QVariantMap props = m.properties(2, {});
    EXPECT_EQ(props.value("toggle-type").toString(), "checkmark");
    EXPECT_EQ(props.value("toggle-state").toInt(), 1);
    EXPECT_EQ(m.properties(1, {"shortcut"}).value("shortcut").value<QList<QStringList>>(),
              (QList<QStringList>{{"Control", "R"}}));

    // Where a click shows only the menu, the gauge has an entry of its own, first.
    const uint before = m.revision();
    m.setLeadingEntry("Show Gauge", [&] { ++shown; });
    EXPECT_GT(m.revision(), before);
    EXPECT_EQ(labels(m.layout(0, -1, {})),
              (QStringList{"Show Gauge", "Refresh Now", "Open at Login", "---"}));
    EXPECT_TRUE(m.clicked(1));
    EXPECT_TRUE(m.clicked(2));
    EXPECT_FALSE(m.clicked(4)) << "a separator runs nothing";
    EXPECT_FALSE(m.clicked(9)) << "no such entry";
    EXPECT_TRUE(waitUntil([&] { return shown == 1 && refreshed == 1; }, 2000));
    // Before showing, the owner brings the menu up to date; what changed is told entry by
    // entry (the layout stays), a new entry as a new layout.
    std::vector<DBusMenuItems> told;
    QObject::connect(
        &m, &DBusMenu::itemsPropertiesUpdated,
        [&](const DBusMenuItems& items, const DBusMenuItemKeysList&) { told.push_back(items); });
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { login->setChecked(false); });
    const uint rev = m.revision();
    EXPECT_FALSE(m.aboutToShow(0)) << "no new layout needed";
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(m.revision(), rev);
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].size(), 1);
    EXPECT_EQ(told[0][0].id, 3);
    EXPECT_EQ(told[0][0].properties, (QVariantMap{{"toggle-state", 0}}));

    // A change made outside any opening is told once the loop runs, one burst as one.
    login->setText("Open at Start");
    login->setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return told.size() == 2; }, 2000));
    spin(50);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1][0].properties, (QVariantMap{{"label", "Open at Start"}, {"enabled", false}}));
    menu.addAction("Another");
    EXPECT_TRUE(waitUntil([&] { return m.revision() > rev; }, 2000));
    EXPECT_EQ(told.size(), 2u) << "a new entry is a new layout, not a property change";
}

// A click the panel placed at (0, 0) or off every screen counts as placed nowhere.
TEST(StatusNotifierItem, ClicksWithoutAPositionFallBackToThePointer) {
    QMenu menu;
    StatusNotifierItem item(&menu);
    std::vector<std::optional<QPoint>> seen;
    item.onActivate = [&](std::optional<QPoint> at) { seen.push_back(at); };
    auto* adaptor = item.findChild<StatusNotifierItemAdaptor*>();
    ASSERT_NE(adaptor, nullptr);
    adaptor->Activate(0, 0);
    adaptor->Activate(-5000, -5000);
    adaptor->Activate(100, 200);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::nullopt);
    EXPECT_EQ(seen[1], std::nullopt);
    EXPECT_EQ(seen[2], QPoint(100, 200));
}

} // namespace
