// The device window against a window manager that maps late.
#include "app/windows/DeviceWindow.hpp"
#include "core/settings/Store.hpp"

#include "support/TestSupport.hpp"

#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

using namespace testsupport;

namespace {

// A window manager of the session's own, which maps a window only when told: the moment
// between a client's map request and the manager's answer, drawn out at will. Like a busy
// mutter, it pays no heed to a client's notice that it withdrew the window meanwhile.
class LateWindowManager {
public:
    LateWindowManager() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
        owned_ = !error; // another manager holds the root
        std::free(error);
    }
    ~LateWindowManager() { xcb_disconnect(c_); }
    bool owned() const { return owned_; }

    std::optional<xcb_window_t> mapRequest(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const bool request = (e->response_type & 0x7f) == XCB_MAP_REQUEST;
                const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(e)->window;
                std::free(e);
                if (request) return w;
            }
            QTest::qWait(10);
        }
        return std::nullopt;
    }
    void map(xcb_window_t w) {
        xcb_map_window(c_, w);
        xcb_flush(c_);
    }
    uint8_t mapState(xcb_window_t w) {
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const uint8_t state = r ? r->map_state : 0xff;
        std::free(r);
        return state;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool owned_ = false;
};

} // namespace

TEST(DeviceWindowX11, HiddenBeforeTheManagerMapsItStaysHidden) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "skipped: needs X11";
    LateWindowManager wm;
    if (!wm.owned()) GTEST_SKIP() << "skipped: the session already has a window manager";
    TempDir dir;
    Store store({dir / "settings.json", dir / "claude.json", dir / "projects"});
    DeviceWindow window(store, Qt::Tool, QStringLiteral("Dramwell Test"), {264, 388});
    const auto id = xcb_window_t(window.winId());

    window.show();
    ASSERT_EQ(wm.mapRequest(3000), id);
    window.hide();
    QTest::qWait(100);
    wm.map(id); // late, as if the hide had never been
    QTest::qWait(300);
    EXPECT_EQ(wm.mapState(id), XCB_MAP_STATE_UNMAPPED) << "a hidden window left on the screen";

    // Shown again, it stays.
    window.show();
    ASSERT_EQ(wm.mapRequest(3000), id);
    wm.map(id);
    QTest::qWait(300);
    EXPECT_EQ(wm.mapState(id), XCB_MAP_STATE_VIEWABLE);
    EXPECT_TRUE(window.isVisible());
}
