#include "Render.hpp"

#include "gfx/Canvas.hpp"

#include "app/session/Sound.hpp"
#include "app/windows/DeviceView.hpp"
#include "core/settings/Store.hpp"

#include <QApplication>

#include <cstdio>

int renderPreview(int argc, char** argv, const CommandLine::RenderOptions& o) {
    // Previews never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);

    Res::loadBoardPicture();
    // The user's settings as they are; what the preview changes is never written back.
    Store store(Store::userLocationsReadOnly());
    store.set(Settings::largePrint, o.large);
    const Theme theme = Theme::by(o.theme);
    const double f = o.frac;
    const bool compact = o.compact, live = o.live;

    GaugeState s;
    s.fraction = f;
    s.used = static_cast<int64_t>((1 - f) * 2000000);
    s.budget = 2000000;
    s.plan = "MAX5";
    s.resetSeconds = 9245;
    s.perModel = {{"OPUS", 520000}, {"SONNET", 240000}};
    s.live = live;
    if (live) {
        s.weekFraction = 0.96;
        s.weekResetSeconds = 280800;
        const TimePoint now = Time::fromMillis(0);
        LiveUsage reading;
        const auto limit = [](LimitKind kind, const char* name, double used, int64_t resetS) {
            LiveLimit l;
            l.kind = kind;
            l.name = name;
            l.utilization = used;
            l.resetsAt = Time::fromMillis(resetS * 1000);
            return l;
        };
        reading.limits = {limit(LimitKind::session, "", (1 - f) * 100, 9245),
                          limit(LimitKind::week, "", 4, 280800),
                          limit(LimitKind::modelWeek, "Opus", 20, 190000)};
        s.limits = Limits::of(reading, now);
        s.binding = Limits::binding(s.limits, "claude-opus-4-6");
    }

    DeviceView view(store);
    view.resize(0, 0);
    view.look.compact = compact;
    view.setupCompactChrome();
    view.look.state = s;
    view.look.theme = theme;
    view.look.displayFraction = f;
    using Screen = CommandLine::RenderOptions::Screen;
    if (o.screen == Screen::stats) {
        view.look.screen = ::Screen::stats;
        view.look.statsPage = o.page;
        view.look.settingsSel = 0;
    } else if (o.screen == Screen::settings) {
        view.look.screen = ::Screen::settings;
        view.look.settingsSel = o.sel;
        view.look.statsPage = 0;
    }
    if (o.press) view.previewPress(*o.press, o.flash);

    const QImage img = view.snapshot(compact ? QSize(560, 800) : QSize(640, 1000));
    if (img.isNull()) {
        std::fprintf(stderr, "dramwell: the preview could not be drawn\n");
        return 1;
    }
    if (const auto why = gfx::encodePNG(img, o.out)) {
        std::fprintf(stderr, "dramwell: cannot write %s: %s\n", o.out.c_str(), why->c_str());
        return 1;
    }
    return 0;
}
