#pragma once

#include "core/gauge/DeviceLogic.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/gauge/SettingRows.hpp"
#include "core/gauge/Theme.hpp"
#include "gfx/Canvas.hpp"
#include "gfx/Screens.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gfx {

struct SoftKey {
    const char* glyph;
    const char* label; // travels with the key, never drawn
};
// The three keys of a screen.
std::array<SoftKey, 3> softKeys(Screen s);

// Everything the drawing of the device depends on, gathered by its view.
struct DeviceLook {
    GaugeState state;
    Theme theme = Theme::noir();
    bool compact = false;
    bool externalGlassBody = false;
    Screen screen = Screen::gauge;
    int statsPage = 0;
    int settingsSel = 0;
    double displayFraction = 1;
    std::array<double, 3> btnFlash{0, 0, 0};
    bool largePrint = false;
    bool blinkOn = true;
    StatsData stats;              // for the stats screen
    std::vector<SettingRow> rows; // for the settings screen
};

// Where things ended up, in design units: touch handling reads these.
struct DeviceLayout {
    QRectF bezelRect;
    QRectF lcdRect;
    std::vector<QRectF> buttonRects; // full size only
    QRectF emblemRect;               // full size only
};

constexpr double kFullW = 360, kFullH = 660, kCompactW = 280, kCompactH = 400;

// The scale and offset that fit the design space centred into a view of this size.
struct Fit {
    double s, ox, oy;
};
Fit fitDesign(double viewW, double viewH, bool compact);

// The body's rounded outline in design units (what a window cut to the device keeps).
QPainterPath bodyOutline(bool compact);

// The device's geometry in design units; drawing uses the same.
DeviceLayout layoutFor(bool compact, bool externalGlassBody);

// Paints the whole device in design units.
DeviceLayout drawDevice(Canvas& cv, const DeviceLook& look);

// The parts, for the views that reuse them and for tests.
void drawButton(Canvas& cv, const QRectF& rect, const char* glyph, double flash,
                const Theme& theme);
void drawGlyph(Canvas& cv, const std::string& name, QPointF center, double s, const Color& color);
void drawScrew(Canvas& cv, QPointF c, double r, const Theme& theme);
void drawEmblem(Canvas& cv, Emblem e, QPointF c, const Theme& theme);
void drawPSButtons(Canvas& cv, QPointF c);
void drawXboxJewel(Canvas& cv, QPointF c, double r);
void drawOP1Knobs(Canvas& cv, QPointF c);
void drawPowerRing(Canvas& cv, QPointF c, double r, const Theme& theme);
void drawPagerBadge(Canvas& cv, QPointF c);

// The procedural circuit board, sharp, covering R (the caller's clip cuts what runs past).
void drawPCB(Canvas& cv, const QRectF& r);
// The board blurred at two pixels per unit, made once per size and blur and kept (at most
// five; the store is emptied whole when a sixth would be added).
void drawBlurredPCB(Canvas& cv, const QRectF& r, double blur);
// The cache's keys, for tests; and the optional "pcb" picture the board prefers.
std::vector<std::string> blurredPCBCacheKeys();
void setPCBArt(std::optional<QImage> art);

// One step of the board's generator and the first traces it draws, for tests.
struct PCBRandom {
    uint64_t state;
    double next();
};

// The body's rectangle and corner radius in a view's own unflipped coordinates (origin at
// the bottom left), for a system glass view placed behind the body.
struct GlassFrame {
    QRectF frame;
    double corner;
};
GlassFrame externalGlassFrame(double viewW, double viewH, bool compact);

// The content of a glass backing: the board picture at half strength, if there is one, under
// a tint of the theme's glow, inside rounded corners.
void drawGlassInlay(Canvas& cv, const QRectF& bounds, double corner, const Theme& theme);

// The mini player's round close button, in a square of the given bounds.
void drawCloseButton(Canvas& cv, const QRectF& bounds, bool hovering, bool pressed);

} // namespace gfx
