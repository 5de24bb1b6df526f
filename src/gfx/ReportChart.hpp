#pragma once

#include "core/gauge/Theme.hpp"
#include "core/report/Report.hpp"

#include <QImage>

namespace gfx {

// A report's periods as bars on a dot-matrix screen in a theme's LCD colours: each bar the
// period's tokens (cache reads the dimmer top part), the periods labelled below with the
// months' names (and the years where the bars cross one), the totals of the bars drawn and
// which periods they are above. At most the last 36 periods of the report (ChartSpan); an
// empty report draws an empty screen that says so. Sized for a README or a chat message.
QImage reportChart(const Report& report, const Theme& theme, double pixelsPerUnit = 1);

} // namespace gfx
