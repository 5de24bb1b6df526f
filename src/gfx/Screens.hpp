#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/gauge/SettingRows.hpp"
#include "core/gauge/StatsData.hpp"
#include "core/gauge/Theme.hpp"
#include "gfx/Lcd.hpp"

#include <optional>
#include <string>
#include <vector>

namespace gfx {

// The gauge screen in its three variants; `state.fraction` is the fraction to show.
void drawGaugeScreen(const LCD& lcd, const GaugeState& state, const Theme& theme, bool blinkOn);
void drawGaugeScreenOP1(const LCD& lcd, const GaugeState& state, const Theme& theme, bool blinkOn);
void drawGaugeLargeScreen(const LCD& lcd, const GaugeState& state, const Theme& theme,
                          bool blinkOn);

// A dotted half-circle dial from E (left) to F (right) with a needle for the fraction.
void arcGauge(const LCD& lcd, double cx, double cy, double r, std::optional<double> fraction,
              const QColor& on, const QColor& dim);
// The same dial, its dots filled from the left as the fraction rises.
void op1Arc(const LCD& lcd, double cx, double cy, double r, std::optional<double> fraction,
            const QColor& color);
// A labelled bar of twelve segments.
void drawBar(const LCD& lcd, const std::string& label, std::optional<double> fraction, int y,
             const QColor& on, const QColor& dim, bool hide, int h);

// Pages 0 and 1: the figures; 2: the legend; 3: every limit of the live reading.
void drawStatsScreen(const LCD& lcd, const StatsData& data, const Theme& theme, int page);

void drawSettingsScreen(const LCD& lcd, const std::vector<SettingRow>& rows, int selected,
                        const Theme& theme, bool live);

// The hue of the large-print fill for a fraction: 4 degrees empty, 32 at half, 135 full.
double fuelHue(double fraction);
// The fuel's colour on the gauge and in the tray: that hue, saturation 0.85, brightness 0.92.
Color fuelColor(double fraction);

} // namespace gfx
