#pragma once

#include "core/gauge/AnnounceThrottle.hpp"
#include "gfx/Device.hpp"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class Store;

// The compact device's round close button, on the spot of its missing screw.
class MiniCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit MiniCloseButton(QWidget* parent = nullptr);
    std::function<void()> onClose;
    bool pressed = false;
    bool hovering = false;
    // The accessibility press: closes, and always succeeds.
    bool accessibilityPerformPress();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
};

// The content of a glass view behind a translucent device. Linux desktops offer no such view,
// so the shell never places one; it is kept for toolkits that do.
class GlassPCBInlay : public QWidget {
public:
    explicit GlassPCBInlay(QWidget* parent = nullptr) : QWidget(parent) {}
    Theme theme = Theme::noir();
    double corner = 28;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The drawn handheld device: full size in the popup, compact in the mini player, or off screen
// for previews. Drawing happens in a fixed design space fitted into the widget.
class DeviceView : public QWidget {
    Q_OBJECT
public:
    explicit DeviceView(Store& store, QWidget* parent = nullptr);

    // What is drawn: the state, theme, screen, page, selection, eased fraction and key flashes
    // (large print, blink, stats and rows are filled in at each draw).
    gfx::DeviceLook look;
    UsageReader::Totals totals; // today's and lifetime tokens, for the stats screen
    std::optional<int> pressed;
    std::function<void()> onPopout;
    std::function<void()> onClose;
    // A right click on the device, at its place on the screen: the program's menu.
    std::function<void(QPoint)> onContextMenu;
    // What a point in design units lies on: a key (0-2), the screen, the emblem, or nothing.
    enum class Part { none, key0, key1, key2, screen, emblem };
    Part partAt(QPointF designPoint) const;
    // Draws nothing outside the body's rounded outline (a window's corners stay clear).
    bool cutToBody = false;

    // New data from the owner; redraws only when something differs.
    void update(const GaugeState& s, const Theme& t, const UsageReader::Totals& tokens);
    // The device drawn into an image of this size, one pixel per unit.
    QImage snapshot(QSize size);
    // Lights key n at this strength, as if pressed; n outside the keys lights nothing.
    void previewPress(int n, double strength);
    void setupCompactChrome();
    // Where a glass view would go behind the body, in unflipped coordinates.
    gfx::GlassFrame externalGlassFrame() const {
        return gfx::externalGlassFrame(width(), height(), look.compact);
    }

    // What the screens need from the model and the store.
    StatsData statsData() const;
    std::vector<SettingRow> settingRows() const;

    // The body's outline in the widget's coordinates.
    QPainterPath bodyOutline() const;
    // The widget point mapped into design units.
    QPointF designPoint(QPointF widgetPoint) const;
    // The other way: design units to the widget's coordinates.
    QTransform designToWidget() const;
    // One animation step; true when something visible changed.
    bool tick();
    QString accessibilityValue() const;
    // The screen in words ("Settings, Tank: 15 million tokens"); "" for the gauge.
    std::string screenText() const;
    // Tells assistive tools what the keys now do and what the screen shows.
    void announce();
    // Key i pressed, as from the keyboard; and where the keys are on the screen.
    void pressKey(int i);
    std::vector<QRect> keyRects() const;
    MiniCloseButton* closeButton() const { return closeButton_; }
    gfx::DeviceLayout layoutInDesign() const {
        return gfx::layoutFor(look.compact, look.externalGlassBody);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // Left, Down and Right (or 1, 2, 3) press the keys; Return or space taps the screen.
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // The animation runs only while the device is on screen.
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // On taking the focus the state is told: a screen reader reads the description, not it.
    void focusInEvent(QFocusEvent*) override;

private:
    void requestRedraw();
    void placeCloseButton();
    // What a press of key i, or a tap on the screen, does; the same from the pointer and the
    // keyboard.
    void activateKey(int i);
    void tapScreen();
    std::optional<int64_t> lastResetShown_;
    bool lastBlink_ = false;
    bool dragging_ = false;
    bool dragArmed_ = false;        // a left press on the compact body, which may move the window
    Part pressedPart_ = Part::none; // a release acts only on the part the press began on
    QPointF pressGlobal_;
    QPoint windowStart_;
    QTimer anim_;
    AnnounceThrottle announced_;
    QElapsedTimer sinceStart_;
    QTimer announceLater_;
    std::string news_; // the state's words without countdowns, as last told
    Screen toldScreen_ = Screen::gauge;
    // The state in words, to assistive tools, once.
    void tellState();
    // The spoken value: the screen's words, then the state.
    QString valueWith(const std::string& screen) const;
    MiniCloseButton* closeButton_ = nullptr;
    gfx::DeviceLook lookToDraw() const;
    void drawInto(gfx::Canvas& cv, double w, double h);
    bool blinkOn() const;

    Store& store_;
};
