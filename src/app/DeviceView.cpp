/*
 * Paints the handheld device from the state and theme held in the widget. Each draw gathers those
 * fields, the store's settings and the data of the open screen into one look, draws it in design
 * units, and keeps the layout that comes back. Painting on screen and taking a snapshot share this
 * path.
 */
#include "app/DeviceView.hpp"

#include "app/AppModel.hpp"
#include "core/Store.hpp"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

DeviceView::DeviceView(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName("Dramwell");
}

void DeviceView::update(const GaugeState& s, const Theme& t) {
    state = s;
    theme = t;
    // The two-argument update hides QWidget's own, so the repaint request needs the qualified
    // name.
    QWidget::update();
}

void DeviceView::previewPress(int n, double strength) {
    if (n < 0 || n >= int(btnFlash.size())) return;
    btnFlash[size_t(n)] = strength;
}

void DeviceView::setupCompactChrome() {
    // The close button of the compact device is drawn with it; its behaviour comes with the
    // window that hosts it.
}

bool DeviceView::blinkOn() const {
    if (theme.a11y) return true;
    // The phase comes from the wall clock and flips about every 0.38 s: 1.0 s gives 2, even and
    // lit; 1.2 s gives 3, odd and dark.
    const double t = static_cast<double>(Time::toMillis(Time::now())) / 1000.0;
    return static_cast<long long>(t * 2.6) % 2 == 0;
}

gfx::StatsData DeviceView::statsData() const {
    gfx::StatsData d;
    d.fraction = state.fraction;
    d.used = state.used;
    d.budget = state.budget;
    d.today = AppModel::shared().todayTokens();
    d.lifetime = AppModel::shared().lifetimeTokens();
    d.plan = state.plan;
    d.resetSeconds = state.resetSeconds;
    const double wh = store_.windowHours();
    // Casting a double outside int64_t's range is undefined, so the value is held within 9e18,
    // just under the limit of about 9.22e18; infinity and NaN become 0.
    d.windowHours = std::isfinite(wh) ? static_cast<int64_t>(std::clamp(wh, -9e18, 9e18)) : 0;
    d.cache = store_.includeCacheReads();
    d.perModel = state.perModel;
    d.live = state.live;
    d.weekFraction = state.weekFraction;
    d.weekResetSeconds = state.weekResetSeconds;
    return d;
}

std::vector<SettingRow> DeviceView::settingRows() const {
    return SettingRows::settingRows(store_, state);
}

gfx::DeviceLook DeviceView::look() const {
    gfx::DeviceLook l;
    l.state = state;
    l.theme = theme;
    l.compact = compact;
    l.externalGlassBody = externalGlassBody;
    l.screen = screen;
    l.statsPage = statsPage;
    l.settingsSel = settingsSel;
    l.displayFraction = displayFraction;
    l.btnFlash = btnFlash;
    l.largePrint = store_.largePrint();
    l.blinkOn = blinkOn();
    if (!compact && screen == Screen::stats) l.stats = statsData();
    if (!compact && screen == Screen::settings) l.rows = settingRows();
    return l;
}

void DeviceView::render(QImage& img, double w, double h) {
    // Image pixels per widget unit: 720 pixels for a width of 360 gives 2.
    const double ppu = double(img.width()) / w;
    gfx::Canvas cv(img, ppu);
    const gfx::Fit fit = gfx::fitDesign(w, h, compact);
    cv.translate(fit.ox, fit.oy);
    cv.scale(fit.s, fit.s);
    // Every draw replaces the layout, a snapshot's too.
    layout_ = gfx::drawDevice(cv, look());
}

QImage DeviceView::snapshot(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // An empty size would make render divide by a zero width.
    if (!size.isEmpty()) render(img, size.width(), size.height());
    return img;
}

void DeviceView::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    QImage img(int(width() * dpr), int(height() * dpr), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    render(img, width(), height());
    // Set after drawing, as render has already scaled to physical pixels; it makes drawImage show
    // 720 pixels as 360 units at ratio 2.
    img.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.drawImage(QPointF(0, 0), img);
}
