#include "Render.hpp"

#include "core/Format.hpp"

#include "app/DeviceView.hpp"
#include "app/Sound.hpp"
#include "core/Store.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

// The value after the first occurrence of a name; none when absent, last, or empty.
std::optional<std::string> val(const std::vector<std::string>& args, const std::string& name) {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end() || (it + 1)->empty()) return std::nullopt;
    return *(it + 1);
}

bool flag(const std::vector<std::string>& args, const std::string& name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

// An optional sign and decimal digits, nothing else.
std::optional<long long> integer(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    size_t i = (*s)[0] == '+' || (*s)[0] == '-' ? 1 : 0;
    if (i == s->size()) return std::nullopt;
    for (size_t k = i; k < s->size(); ++k)
        if ((*s)[k] < '0' || (*s)[k] > '9') return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(s->c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// The whole argument as a floating-point number in the C locale, no leading blank.
std::optional<double> decimal(const std::optional<std::string>& s) {
    return s ? Format::parseDecimal(*s) : std::nullopt;
}

} // namespace

int renderPreview(int argc, char** argv, const std::vector<std::string>& args) {
    const auto out = val(args, "--render");
    if (!out) return 2;
    // Previews never need a display, and print nothing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);

    Res::loadBoardPicture();
    // The user's settings as they are; what the preview changes is never written back.
    Store::Locations where = Store::userLocations();
    where.writable = false;
    Store store(where);
    store.set(Settings::largePrint, flag(args, "--large"));
    const Theme theme = Theme::by(val(args, "--theme").value_or("clarity"));
    const double f = decimal(val(args, "--frac")).value_or(0.62);
    const bool compact = flag(args, "--compact"), live = flag(args, "--live");

    GaugeState s;
    s.fraction = f;
    // An absurd fraction has no defined figure: keep it representable.
    const double used = (1 - f) * 2000000;
    s.used = std::isfinite(used) ? static_cast<int64_t>(std::clamp(used, -9.2e18, 9.2e18)) : 0;
    s.budget = 2000000;
    s.plan = "MAX5";
    s.resetSeconds = 9245;
    s.perModel = {{"OPUS", 520000}, {"SONNET", 240000}};
    s.live = live;
    if (live) {
        s.weekFraction = 0.96;
        s.weekResetSeconds = 280800;
    }

    DeviceView view(store);
    view.resize(0, 0);
    view.look.compact = compact;
    view.setupCompactChrome();
    view.look.state = s;
    view.look.theme = theme;
    view.look.displayFraction = f;
    const auto screen = val(args, "--screen");
    if (screen == "stats") {
        view.look.screen = Screen::stats;
        view.look.statsPage = int(
            std::clamp<long long>(integer(val(args, "--page")).value_or(0), INT32_MIN, INT32_MAX));
        view.look.settingsSel = 0;
    } else if (screen == "settings") {
        view.look.screen = Screen::settings;
        view.look.settingsSel = int(
            std::clamp<long long>(integer(val(args, "--sel")).value_or(0), INT32_MIN, INT32_MAX));
        view.look.statsPage = 0;
    }
    if (const auto n = integer(val(args, "--press")))
        view.previewPress(int(std::clamp<long long>(*n, INT32_MIN, INT32_MAX)),
                          decimal(val(args, "--flash")).value_or(1));

    const QImage img = view.snapshot(compact ? QSize(560, 800) : QSize(640, 1000));
    QByteArray png;
    QBuffer buf(&png);
    if (img.isNull() || !buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG") || png.isEmpty())
        return 3;
    QFile file(QString::fromStdString(*out));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(png);
    return 0;
}
