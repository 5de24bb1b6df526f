#pragma once

#include "core/gauge/Color.hpp"

#include <string>
#include <vector>

enum class Emblem { none, ps2, xbox, op1, powerRing, pager };

// The complete look of the device: body, screws, bezel, screen colours, emblem and style.
struct Theme {
    std::string id;
    std::string name;
    Color metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner;
    Color btnHi, btnLo, btnGlyph;
    Color lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent;
    Emblem emblem = Emblem::none;
    bool translucent = false;
    double frost = 0.05;
    bool a11y = false;
    bool reflective = false;
    bool meshScreen = false;
    bool opStyle = false;

    static const Theme& noir();
    static const Theme& op1();
    static const Theme& ps2();
    static const Theme& xbox();
    static const Theme& xray();
    static const Theme& aqua();
    static const Theme& smoke();
    static const Theme& amber();
    static const Theme& clarity();
    static const Theme& pager();

    // clarity, pager, noir, op1, ps2, xbox, xray, aqua, smoke, amber.
    static const std::vector<Theme>& all();
    // The theme with exactly this id, else noir.
    static const Theme& by(const std::string& id);

    bool operator==(const Theme&) const = default;
};
