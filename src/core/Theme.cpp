#include "core/Theme.hpp"

namespace {

Theme make(const char* id, const char* name, std::initializer_list<Color> colors, Emblem emblem,
           bool translucent, double frost, bool a11y, bool reflective, bool mesh, bool op) {
    Theme t;
    t.id = id;
    t.name = name;
    Color* fields[] = {&t.metalHi, &t.metal, &t.metalLo,    &t.edge,    &t.screwHi,  &t.screwLo,
                       &t.brand,   &t.bezel, &t.bezelInner, &t.btnHi,   &t.btnLo,    &t.btnGlyph,
                       &t.lcdBG,   &t.lcdOn, &t.lcdDim,     &t.lcdGlow, &t.lcdAccent};
    size_t i = 0;
    for (const Color& c : colors) *fields[i++] = c;
    t.emblem = emblem;
    t.translucent = translucent;
    t.frost = frost;
    t.a11y = a11y;
    t.reflective = reflective;
    t.meshScreen = mesh;
    t.opStyle = op;
    return t;
}

using C = Color;

} // namespace

const Theme& Theme::clarity() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t = make(
        "clarity", "Clarity",
        {C::rgb255(58, 58, 60), C::rgb255(42, 42, 44), C::rgb255(21, 21, 23), C::rgb255(78, 78, 82),
         C::rgb255(92, 92, 96), C::rgb255(14, 14, 16), C::rgb255(180, 180, 184), C::rgb255(0, 0, 0),
         C::rgb255(0, 0, 0), C::rgb255(60, 60, 62), C::rgb255(26, 26, 28), C::rgb255(242, 242, 242),
         C::rgb255(28, 28, 30), C::rgb255(242, 242, 242), C::rgb255(138, 138, 142),
         C::rgb255(201, 201, 206), C::rgb255(255, 179, 0)},
        Emblem::none, false, 0.05, true, false, false, false);
    return t;
}

const Theme& Theme::pager() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t = make(
        "pager", "Pager",
        {C::rgb255(76, 79, 84), C::rgb255(59, 62, 67), C::rgb255(42, 45, 49), C::rgb255(84, 87, 92),
         C::rgb255(90, 93, 98), C::rgb255(23, 24, 25), C::rgb255(154, 158, 163),
         C::rgb255(25, 26, 28), C::rgb255(5, 5, 6), C::rgb255(68, 71, 76), C::rgb255(37, 39, 43),
         C::rgb255(199, 203, 208), C::rgb255(169, 180, 155), C::rgb255(34, 39, 28),
         C::rgb255(90, 99, 80), C::rgb255(184, 199, 158), C::rgb255(34, 39, 28)},
        Emblem::pager, false, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::noir() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t = make(
        "noir", "Noir",
        {C::rgb255(52, 53, 59), C::rgb255(25, 26, 31), C::rgb255(5, 5, 6), C::rgb255(69, 71, 79),
         C::rgb255(91, 93, 101), C::rgb255(10, 11, 13), C::rgb255(139, 144, 153),
         C::rgb255(10, 11, 13), C::rgb255(0, 0, 0), C::rgb255(45, 47, 53), C::rgb255(16, 17, 22),
         C::rgb255(198, 204, 212), C::rgb255(167, 173, 176), C::rgb255(30, 34, 41),
         C::rgb255(91, 97, 103), C::rgb255(198, 205, 212), C::rgb255(30, 34, 41)},
        Emblem::pager, false, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::op1() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t =
        make("op1", "OP-1",
             {C::rgb255(245, 246, 247), C::rgb255(227, 228, 231), C::rgb255(198, 200, 205),
              C::rgb255(174, 177, 183), C::rgb255(251, 251, 252), C::rgb255(178, 181, 187),
              C::rgb255(138, 141, 147), C::rgb255(18, 19, 23), C::rgb255(0, 0, 0),
              C::rgb255(243, 244, 245), C::rgb255(207, 209, 214), C::rgb255(90, 93, 99),
              C::rgb255(10, 12, 16), C::rgb255(234, 240, 246), C::rgb255(89, 99, 111),
              C::rgb255(44, 114, 144), C::rgb255(224, 85, 154)},
             Emblem::op1, false, 0.05, false, false, false, true);
    return t;
}

const Theme& Theme::ps2() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t = make(
        "ps2", "PS2",
        {C::rgb255(43, 45, 52), C::rgb255(19, 20, 25), C::rgb255(3, 3, 5), C::rgb255(54, 67, 94),
         C::rgb255(70, 83, 107), C::rgb255(8, 10, 14), C::rgb255(76, 134, 224), C::rgb255(5, 8, 14),
         C::rgb255(8, 20, 38), C::rgb255(35, 38, 48), C::rgb255(10, 11, 16),
         C::rgb255(108, 155, 234), C::rgb255(163, 174, 185), C::rgb255(24, 34, 47),
         C::rgb255(81, 96, 111), C::rgb255(174, 198, 226), C::rgb255(24, 34, 47)},
        Emblem::ps2, false, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::xbox() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t = make(
        "xbox", "Xbox",
        {C::rgb255(37, 44, 36), C::rgb255(17, 21, 18), C::rgb255(3, 4, 3), C::rgb255(51, 81, 47),
         C::rgb255(63, 76, 58), C::rgb255(7, 10, 7), C::rgb255(143, 201, 30), C::rgb255(5, 10, 5),
         C::rgb255(10, 22, 8), C::rgb255(30, 36, 25), C::rgb255(9, 12, 8), C::rgb255(154, 214, 43),
         C::rgb255(166, 179, 154), C::rgb255(28, 36, 22), C::rgb255(83, 96, 70),
         C::rgb255(184, 211, 144), C::rgb255(28, 36, 22)},
        Emblem::xbox, false, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::xray() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t =
        make("xray", "X-Ray",
             {C::rgb255(30, 91, 46), C::rgb255(18, 61, 30), C::rgb255(6, 23, 12),
              C::rgb255(124, 255, 74), C::rgb255(44, 58, 44), C::rgb255(5, 8, 5),
              C::rgb255(191, 245, 147), C::rgb255(5, 20, 10), C::rgb255(6, 22, 10),
              C::rgb255(28, 58, 34), C::rgb255(8, 22, 13), C::rgb255(182, 245, 138),
              C::rgb255(169, 183, 154), C::rgb255(27, 36, 21), C::rgb255(83, 98, 63),
              C::rgb255(166, 224, 124), C::rgb255(27, 36, 21)},
             Emblem::powerRing, true, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::aqua() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t =
        make("aqua", "Aqua",
             {C::rgb255(30, 78, 91), C::rgb255(18, 55, 66), C::rgb255(6, 19, 24),
              C::rgb255(74, 218, 255), C::rgb255(44, 58, 62), C::rgb255(5, 8, 9),
              C::rgb255(155, 232, 255), C::rgb255(4, 18, 26), C::rgb255(6, 22, 32),
              C::rgb255(18, 56, 66), C::rgb255(8, 20, 24), C::rgb255(155, 232, 255),
              C::rgb255(159, 180, 184), C::rgb255(20, 36, 42), C::rgb255(70, 96, 103),
              C::rgb255(134, 216, 238), C::rgb255(20, 36, 42)},
             Emblem::powerRing, true, 0.05, false, true, false, false);
    return t;
}

const Theme& Theme::smoke() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t =
        make("smoke", "Smoke",
             {C::rgb255(58, 65, 69), C::rgb255(35, 40, 43), C::rgb255(12, 15, 16),
              C::rgb255(196, 204, 208), C::rgb255(57, 64, 68), C::rgb255(7, 8, 9),
              C::rgb255(199, 206, 210), C::rgb255(10, 14, 16), C::rgb255(12, 16, 18),
              C::rgb255(42, 48, 51), C::rgb255(14, 17, 19), C::rgb255(203, 210, 214),
              C::rgb255(173, 178, 180), C::rgb255(30, 34, 36), C::rgb255(84, 90, 92),
              C::rgb255(192, 200, 204), C::rgb255(30, 34, 36)},
             Emblem::powerRing, true, 0.16, false, true, false, false);
    return t;
}

const Theme& Theme::amber() {
    // metalHi, metal, metalLo, edge, screwHi, screwLo, brand, bezel, bezelInner, btnHi, btnLo,
    // btnGlyph, lcdBG, lcdOn, lcdDim, lcdGlow, lcdAccent
    static const Theme t =
        make("amber", "Amber",
             {C::rgb255(91, 70, 32), C::rgb255(61, 47, 18), C::rgb255(23, 16, 6),
              C::rgb255(255, 194, 74), C::rgb255(62, 54, 36), C::rgb255(10, 8, 5),
              C::rgb255(255, 217, 138), C::rgb255(20, 14, 5), C::rgb255(26, 18, 6),
              C::rgb255(58, 46, 20), C::rgb255(22, 16, 10), C::rgb255(255, 217, 138),
              C::rgb255(185, 176, 150), C::rgb255(36, 28, 16), C::rgb255(94, 84, 62),
              C::rgb255(224, 180, 124), C::rgb255(36, 28, 16)},
             Emblem::powerRing, true, 0.05, false, true, false, false);
    return t;
}

// The elements are copies, so the address of all()[2] differs from that of noir() although the two
// compare equal; compare themes by value or id, not by pointer. A new theme needs an entry here
// besides its own function.
const std::vector<Theme>& Theme::all() {
    static const std::vector<Theme> themes = {clarity(), pager(), noir(), op1(),   ps2(),
                                              xbox(),    xray(),  aqua(), smoke(), amber()};
    return themes;
}

// The match is on the id, byte for byte: "op1" finds a theme, while "OP1" and the display name
// "OP-1" fall through to noir. The reference stays good while the program runs, since it points
// into a static vector that never changes or to noir's own static.
const Theme& Theme::by(const std::string& id) {
    // The ids in the list are distinct, so the first match is the only one and the order of the
    // list does not affect the result.
    for (const Theme& t : all())
        if (t.id == id) return t;
    // An empty or unknown id ends here, so callers need no check for failure but cannot tell a
    // fallback from a real request for noir unless they compare the ids.
    return noir();
}
