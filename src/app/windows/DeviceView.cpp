#include "app/windows/DeviceView.hpp"

#include "app/session/DesktopSession.hpp"
#include "app/session/Sound.hpp"
#include "app/windows/Accessibility.hpp"
#include "core/gauge/DeviceLogic.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/settings/Store.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <cmath>

namespace {

// Paints a widget through the drawing layer at the screen's density.
void paintThroughCanvas(QWidget* w, const std::function<void(gfx::Canvas&)>& draw) {
    const double dpr = w->devicePixelRatioF();
    QImage img(int(w->width() * dpr), int(w->height() * dpr), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        gfx::Canvas cv(img, dpr);
        draw(cv);
    }
    img.setDevicePixelRatio(dpr);
    QPainter(w).drawImage(QPointF(0, 0), img);
}

} // namespace

MiniCloseButton::MiniCloseButton(QWidget* parent) : QWidget(parent) {
    Accessibility::install();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus); // reached by Tab, pressed with Space or Return
    setAccessibleName("Close mini player");
    setCursor(Qt::ArrowCursor);
}

bool MiniCloseButton::accessibilityPerformPress() {
    if (onClose) onClose();
    return true;
}

void MiniCloseButton::paintEvent(QPaintEvent*) {
    // With the keyboard's focus it looks as under the pointer: the key that closes is shown.
    paintThroughCanvas(this, [&](gfx::Canvas& cv) {
        gfx::drawCloseButton(cv, QRectF(0, 0, width(), height()), hovering || hasFocus(), pressed);
    });
}

void MiniCloseButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (onClose) onClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MiniCloseButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    QWidget::update();
}

void MiniCloseButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    QWidget::update();
}

void MiniCloseButton::enterEvent(QEnterEvent*) {
    hovering = true;
    QWidget::update();
}

void MiniCloseButton::leaveEvent(QEvent*) {
    hovering = false;
    QWidget::update();
}

void MiniCloseButton::mousePressEvent(QMouseEvent* e) {
    e->accept(); // never drags the window
    if (e->button() != Qt::LeftButton) return;
    pressed = true;
    QWidget::update();
}

// The pointer's moves stay with the button while it is held: passed on, they would drag the
// window.
void MiniCloseButton::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    const bool inside = rect().contains(e->position().toPoint());
    if (pressed != (inside && (e->buttons() & Qt::LeftButton))) {
        pressed = !pressed;
        QWidget::update();
    }
}

void MiniCloseButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    pressed = false;
    QWidget::update();
    if (rect().contains(e->position().toPoint()) && onClose) onClose();
}

void GlassPCBInlay::paintEvent(QPaintEvent*) {
    paintThroughCanvas(this, [&](gfx::Canvas& cv) {
        gfx::drawGlassInlay(cv, QRectF(0, 0, width(), height()), corner, theme);
    });
}

DeviceView::DeviceView(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    Accessibility::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName("Dramwell");
    setFocusPolicy(Qt::StrongFocus); // the keys work from the keyboard too
    // 30 frames a second; the timer dies with the view.
    sinceStart_.start();
    announceLater_.setSingleShot(true);
    connect(&announceLater_, &QTimer::timeout, this, [this] { announce(); });
    anim_.setTimerType(Qt::PreciseTimer);
    connect(&anim_, &QTimer::timeout, this, [this] {
        if (tick()) requestRedraw();
    });
}

void DeviceView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // What changed while nobody looked is shown as it is now, not swept to again.
    look.displayFraction = look.state.fraction;
    anim_.start(1000 / 30);
}

void DeviceView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    anim_.stop();
}

void DeviceView::requestRedraw() {
    QWidget::update();
}

void DeviceView::update(const GaugeState& s, const Theme& t, const UsageReader::Totals& tokens) {
    // The model calls every second; most seconds nothing drawn has changed.
    if (s == look.state && t == look.theme && tokens == totals) return;
    look.state = s;
    look.theme = t;
    totals = tokens;
    if (!isVisible()) look.displayFraction = s.fraction; // no timer runs while hidden
    announce();
    requestRedraw();
}

std::string DeviceView::screenText() const {
    std::string said;
    if (look.screen == Screen::settings) {
        const auto rows = settingRows();
        if (look.settingsSel >= 0 && size_t(look.settingsSel) < rows.size())
            said = rows[size_t(look.settingsSel)].said;
    }
    return DeviceLogic::screenDescription(look.screen, look.statsPage,
                                          look.screen == Screen::stats ? statsData() : StatsData{},
                                          said);
}

QString DeviceView::accessibilityValue() const {
    return valueWith(screenText());
}

QString DeviceView::valueWith(const std::string& screen) const {
    return QString::fromStdString(
        DeviceLogic::joined(screen, "; ", DeviceLogic::accessibilityValue(look.state)));
}

// Assistive tools hear what the keys now do, and what the screen shows: a change of the spoken
// value at most once a second (the countdown's seconds are not in it).
void DeviceView::announce() {
    // The description says the screen (and on the settings, the row and its value) before the
    // keys: a screen reader speaks a change of the focused object's description, which a key
    // press makes, and no change of a panel's text. The mini player has no keys and one screen.
    const std::string screen = screenText();
    const QString said = look.compact ? QString()
                                      : QString::fromStdString(DeviceLogic::joined(
                                            screen, ". ", DeviceLogic::keyboardHelp(look.screen)));
    if (accessibleDescription() != said) setAccessibleDescription(said);
    if (!QAccessible::isActive()) return;
    // Back on the gauge, whose description is the keys alone, the state is told again.
    const bool backOnTheGauge = look.screen == Screen::gauge && toldScreen_ != Screen::gauge;
    toldScreen_ = look.screen;
    if (backOnTheGauge && hasFocus()) tellState();
    const QString value = valueWith(screen);
    int64_t waitMs = 0;
    if (!announced_.offer(value.toStdString(), sinceStart_.elapsed(), waitMs)) {
        if (waitMs && !announceLater_.isActive()) announceLater_.start(int(waitMs));
        return;
    }
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
    QAccessibleTextUpdateEvent text(this, 0, QString(), value);
    QAccessible::updateAccessibility(&text);
    // While it has the focus, a change of the state is news; a countdown ticking on is not.
    std::string news = DeviceLogic::newsOf(look.state);
    if (news != news_ && hasFocus() && !news_.empty()) tellState();
    news_ = std::move(news);
}

void DeviceView::tellState() {
    Accessibility::announce(this,
                            QString::fromStdString(DeviceLogic::accessibilityValue(look.state)));
}

void DeviceView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // A screen reader reads the mini player's state itself, as it reads a panel without a
    // description; the full device's description is what it reads there instead.
    if (!look.compact) tellState();
}

std::vector<QRect> DeviceView::keyRects() const {
    const QTransform toWidget = designToWidget();
    std::vector<QRect> out;
    for (const QRectF& r : layoutInDesign().buttonRects) {
        const QRectF inWidget = toWidget.mapRect(r);
        out.emplace_back(mapToGlobal(inWidget.topLeft().toPoint()), inWidget.size().toSize());
    }
    return out;
}

void DeviceView::pressKey(int key) {
    if (key < 0 || size_t(key) >= layoutInDesign().buttonRects.size()) return;
    look.btnFlash[size_t(key)] = 1; // lit as a press is, then eased off
    activateKey(key);
    requestRedraw();
}

QPointF DeviceView::designPoint(QPointF p) const {
    const gfx::Fit f = gfx::fitDesign(width(), height(), look.compact);
    return {(p.x() - f.ox) / f.s, (p.y() - f.oy) / f.s};
}

QTransform DeviceView::designToWidget() const {
    const gfx::Fit f = gfx::fitDesign(width(), height(), look.compact);
    QTransform t;
    t.translate(f.ox, f.oy);
    t.scale(f.s, f.s);
    return t;
}

bool DeviceView::tick() {
    const bool reduce = Motion::reduceMotion();
    bool moved = DeviceLogic::easeGauge(look.displayFraction, look.state.fraction, reduce);
    if (look.state.resetSeconds && look.state.resetSeconds != lastResetShown_) {
        lastResetShown_ = look.state.resetSeconds;
        moved = true;
    }
    if (look.state.fraction < Gauge::kLowFraction) {
        const bool b = blinkOn();
        if (b != lastBlink_) {
            lastBlink_ = b;
            moved = true;
        }
    }
    for (int i = 0; i < 3; ++i)
        moved = DeviceLogic::easeKey(look.btnFlash[size_t(i)], pressed == i, reduce) || moved;
    return moved;
}

DeviceView::Part DeviceView::partAt(QPointF p) const {
    const gfx::DeviceLayout layout = layoutInDesign();
    for (size_t i = 0; i < layout.buttonRects.size() && i < 3; ++i)
        if (layout.buttonRects[i].contains(p)) return Part(int(Part::key0) + int(i));
    if (layout.lcdRect.contains(p)) return Part::screen;
    if (!look.compact && layout.emblemRect.contains(p)) return Part::emblem;
    return Part::none;
}

void DeviceView::mousePressEvent(QMouseEvent* e) {
    // Only the left button presses the device; the right one asks for the menu, the middle
    // one does nothing.
    if (e->button() != Qt::LeftButton) {
        if (e->button() == Qt::RightButton && onContextMenu)
            onContextMenu(e->globalPosition().toPoint());
        return;
    }
    pressedPart_ = partAt(designPoint(e->position()));
    const int key = int(pressedPart_) - int(Part::key0);
    pressed = key >= 0 && key < 3 ? std::optional<int>(key) : std::nullopt;
    dragging_ = false;
    dragArmed_ = look.compact && bodyOutline().contains(e->position());
    pressGlobal_ = e->globalPosition();
    // Where the window really is, from the press itself: Qt's cached position can be stale
    // under a reparenting window manager.
    windowStart_ = (e->globalPosition() - e->scenePosition()).toPoint();
    requestRedraw();
}

void DeviceView::mouseMoveEvent(QMouseEvent* e) {
    // The compact device moves its window. On Wayland only the compositor may move windows;
    // on X11 the window follows the pointer itself (Qt's system move there starts from the
    // cached window position, which can be stale, and the window jumps).
    if (!dragArmed_ || !(e->buttons() & Qt::LeftButton)) return;
    if (DesktopSession::nativeWayland()) {
        if (dragging_) return;
        if (QWindow* w = window()->windowHandle()) {
            dragging_ = true;
            w->startSystemMove();
        }
        return;
    }
    dragging_ = true;
    window()->move(windowStart_ + (e->globalPosition() - pressGlobal_).toPoint());
}

void DeviceView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const Part began = pressedPart_;
    const bool wasDrag = dragging_;
    pressed.reset();
    pressedPart_ = Part::none;
    dragging_ = dragArmed_ = false;
    requestRedraw();
    // The end of a window drag is not a tap, and a press slid onto another part does nothing.
    if (wasDrag || began == Part::none || partAt(designPoint(e->position())) != began) return;
    switch (began) {
    case Part::key0:
    case Part::key1:
    case Part::key2:
        activateKey(int(began) - int(Part::key0));
        break;
    case Part::screen:
        tapScreen();
        break;
    case Part::emblem:
        if (look.theme.emblem == Emblem::xbox) SFX::play("xbox_startup", 0.2f);
        if (look.theme.emblem == Emblem::ps2) SFX::play("ps2_startup", 0.2f);
        break;
    case Part::none:
        break;
    }
}

void DeviceView::activateKey(int i) {
    DeviceLogic::Nav nav{look.screen, look.statsPage, look.settingsSel};
    const auto effect = DeviceLogic::pressKey(nav, i, SettingRows::kCount);
    look.screen = nav.screen;
    look.statsPage = nav.statsPage;
    look.settingsSel = nav.settingsSel;
    if (effect == DeviceLogic::Effect::Popout && onPopout) onPopout();
    if (effect == DeviceLogic::Effect::ChangeSetting)
        SettingRows::changeSetting(store_, look.state, look.settingsSel,
                                   {}); // no permission to ask here
    announce();
}

void DeviceView::tapScreen() {
    if (look.compact || look.screen == Screen::gauge)
        store_.set(Settings::largePrint, !store_.get(Settings::largePrint));
}

void DeviceView::keyPressEvent(QKeyEvent* e) {
    int key = -1;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_1:
        key = 0;
        break;
    case Qt::Key_Down:
    case Qt::Key_2:
        key = 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_3:
        key = 2;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        tapScreen();
        requestRedraw();
        return;
    default:
        QWidget::keyPressEvent(e); // Escape and the rest go to the window
        return;
    }
    // The compact device has no keys.
    if (size_t(key) >= layoutInDesign().buttonRects.size()) return QWidget::keyPressEvent(e);
    pressKey(key);
}

void DeviceView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeCloseButton();
}

void DeviceView::placeCloseButton() {
    if (!closeButton_) return;
    const double cx = look.compact ? 254 : 334;
    closeButton_->setGeometry(designToWidget().mapRect(QRectF(cx - 14, 26 - 14, 28, 28)).toRect());
}

void DeviceView::previewPress(int n, double strength) {
    if (n < 0 || n >= int(look.btnFlash.size())) return;
    look.btnFlash[size_t(n)] = strength;
}

void DeviceView::setupCompactChrome() {
    if (!look.compact || closeButton_) return;
    closeButton_ = new MiniCloseButton(this);
    QPointer<DeviceView> self(this);
    closeButton_->onClose = [self] {
        if (self && self->onClose) self->onClose();
    };
    placeCloseButton();
    closeButton_->show();
}

bool DeviceView::blinkOn() const {
    const double t = static_cast<double>(Time::toMillis(store_.clock().now())) / 1000.0;
    return DeviceLogic::blinkOn(t, Motion::reduceMotion(), look.theme.a11y);
}

StatsData DeviceView::statsData() const {
    StatsData d;
    d.fraction = look.state.fraction;
    d.used = look.state.used;
    d.budget = look.state.budget;
    d.today = totals.today;
    d.lifetime = totals.lifetime;
    d.plan = look.state.plan;
    d.resetSeconds = look.state.resetSeconds;
    d.windowHours = static_cast<int64_t>(store_.get(Settings::windowHours));
    d.cache = store_.get(Settings::includeCacheReads);
    d.perModel = look.state.perModel;
    d.live = look.state.live;
    d.weekFraction = look.state.weekFraction;
    d.weekResetSeconds = look.state.weekResetSeconds;
    d.limits = look.state.limits;
    d.binding = look.state.binding;
    return d;
}

std::vector<SettingRow> DeviceView::settingRows() const {
    return SettingRows::settingRows(store_, look.state);
}

gfx::DeviceLook DeviceView::lookToDraw() const {
    gfx::DeviceLook l = look;
    l.largePrint = store_.get(Settings::largePrint);
    l.blinkOn = blinkOn();
    if (!l.compact && l.screen == Screen::stats) l.stats = statsData();
    if (!l.compact && l.screen == Screen::settings) l.rows = settingRows();
    return l;
}

void DeviceView::drawInto(gfx::Canvas& cv, double w, double h) {
    const gfx::Fit fit = gfx::fitDesign(w, h, look.compact);
    cv.translate(fit.ox, fit.oy);
    cv.scale(fit.s, fit.s);
    if (cutToBody) cv.clip(gfx::bodyOutline(look.compact));
    gfx::drawDevice(cv, lookToDraw());
}

QPainterPath DeviceView::bodyOutline() const {
    return designToWidget().map(gfx::bodyOutline(look.compact));
}

QImage DeviceView::snapshot(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (!size.isEmpty()) {
        gfx::Canvas cv(img, 1);
        drawInto(cv, size.width(), size.height());
    }
    return img;
}

void DeviceView::paintEvent(QPaintEvent*) {
    paintThroughCanvas(this, [&](gfx::Canvas& cv) { drawInto(cv, width(), height()); });
}
