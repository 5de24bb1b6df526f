/*
 * Builds ten fixed looks for the device, each a function-local static made on the first call to
 * its accessor and then handed out by const reference for the rest of the program. all() calls the
 * ten accessors once and keeps copies in a list, and by() searches that list for an id, falling
 * back to noir(). A theme therefore exists both in its accessor and in the list, equal by value
 * but at different addresses, so compare themes with == or by id, not by pointer.
 */
#include "core/gauge/Theme.hpp"

namespace {

using C = Color;

} // namespace

// The one theme with a11y set. Its screen is light on dark, lcdOn at 242 against lcdBG at 28, 28,
// 30, with lcdDim between the two. Only here and in op1() does lcdAccent differ from lcdOn.
const Theme& Theme::clarity() {
    // Designated initialisers must keep the order in which Theme declares its members, so a field
    // moved there has to move here and in the other themes. One left out takes its default without
    // an error.
    static const Theme t{
        .id = "clarity",
        .name = "Clarity",
        .metalHi = C::rgb255(58, 58, 60),
        .metal = C::rgb255(42, 42, 44),
        .metalLo = C::rgb255(21, 21, 23),
        .edge = C::rgb255(78, 78, 82),
        .screwHi = C::rgb255(92, 92, 96),
        .screwLo = C::rgb255(14, 14, 16),
        .brand = C::rgb255(180, 180, 184),
        .bezel = C::rgb255(0, 0, 0),
        .bezelInner = C::rgb255(0, 0, 0),
        .btnHi = C::rgb255(60, 60, 62),
        .btnLo = C::rgb255(26, 26, 28),
        .btnGlyph = C::rgb255(242, 242, 242),
        .lcdBG = C::rgb255(28, 28, 30),
        .lcdOn = C::rgb255(242, 242, 242),
        .lcdDim = C::rgb255(138, 138, 142),
        .lcdGlow = C::rgb255(201, 201, 206),
        .lcdAccent = C::rgb255(255, 179, 0),
        .emblem = Emblem::none,
        .translucent = false,
        .frost = 0.05,
        .a11y = true,
        .reflective = false,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// A reflective theme turns the contrast round: dark lcdOn on a lighter lcdBG, here 34, 39, 28 on
// 169, 180, 155. lcdAccent repeats lcdOn, as in each reflective theme, so change both together to
// keep them equal.
const Theme& Theme::pager() {
    static const Theme t{
        .id = "pager",
        .name = "Pager",
        .metalHi = C::rgb255(76, 79, 84),
        .metal = C::rgb255(59, 62, 67),
        .metalLo = C::rgb255(42, 45, 49),
        .edge = C::rgb255(84, 87, 92),
        .screwHi = C::rgb255(90, 93, 98),
        .screwLo = C::rgb255(23, 24, 25),
        .brand = C::rgb255(154, 158, 163),
        .bezel = C::rgb255(25, 26, 28),
        .bezelInner = C::rgb255(5, 5, 6),
        .btnHi = C::rgb255(68, 71, 76),
        .btnLo = C::rgb255(37, 39, 43),
        .btnGlyph = C::rgb255(199, 203, 208),
        .lcdBG = C::rgb255(169, 180, 155),
        .lcdOn = C::rgb255(34, 39, 28),
        .lcdDim = C::rgb255(90, 99, 80),
        .lcdGlow = C::rgb255(184, 199, 158),
        .lcdAccent = C::rgb255(34, 39, 28),
        .emblem = Emblem::pager,
        .translucent = false,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// The fallback of by(), so its colours are also what an unknown id yields. It shares Emblem::pager
// with pager(), so the emblem alone does not tell the two apart.
const Theme& Theme::noir() {
    static const Theme t{
        .id = "noir",
        .name = "Noir",
        .metalHi = C::rgb255(52, 53, 59),
        .metal = C::rgb255(25, 26, 31),
        .metalLo = C::rgb255(5, 5, 6),
        .edge = C::rgb255(69, 71, 79),
        .screwHi = C::rgb255(91, 93, 101),
        .screwLo = C::rgb255(10, 11, 13),
        .brand = C::rgb255(139, 144, 153),
        .bezel = C::rgb255(10, 11, 13),
        .bezelInner = C::rgb255(0, 0, 0),
        .btnHi = C::rgb255(45, 47, 53),
        .btnLo = C::rgb255(16, 17, 22),
        .btnGlyph = C::rgb255(198, 204, 212),
        .lcdBG = C::rgb255(167, 173, 176),
        .lcdOn = C::rgb255(30, 34, 41),
        .lcdDim = C::rgb255(91, 97, 103),
        .lcdGlow = C::rgb255(198, 205, 212),
        .lcdAccent = C::rgb255(30, 34, 41),
        .emblem = Emblem::pager,
        .translucent = false,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// The one theme with opStyle set, and the one with a light body. Its edge, 174, 177, 183, is
// darker than metalLo, whereas the other themes have an edge brighter than metalHi. The screen is
// light on near black, as in clarity().
const Theme& Theme::op1() {
    static const Theme t{
        .id = "op1",
        .name = "OP-1",
        .metalHi = C::rgb255(245, 246, 247),
        .metal = C::rgb255(227, 228, 231),
        .metalLo = C::rgb255(198, 200, 205),
        .edge = C::rgb255(174, 177, 183),
        .screwHi = C::rgb255(251, 251, 252),
        .screwLo = C::rgb255(178, 181, 187),
        .brand = C::rgb255(138, 141, 147),
        .bezel = C::rgb255(18, 19, 23),
        .bezelInner = C::rgb255(0, 0, 0),
        .btnHi = C::rgb255(243, 244, 245),
        .btnLo = C::rgb255(207, 209, 214),
        .btnGlyph = C::rgb255(90, 93, 99),
        .lcdBG = C::rgb255(10, 12, 16),
        .lcdOn = C::rgb255(234, 240, 246),
        .lcdDim = C::rgb255(89, 99, 111),
        .lcdGlow = C::rgb255(44, 114, 144),
        .lcdAccent = C::rgb255(224, 85, 154),
        .emblem = Emblem::op1,
        .translucent = false,
        .frost = 0.05,
        .a11y = false,
        .reflective = false,
        .meshScreen = false,
        .opStyle = true,
    };
    return t;
}

// Edge, brand and button glyph carry the blue while the body stays near black. bezelInner is
// lighter than bezel, 8, 20, 38 against 5, 8, 14, the reverse of pager() and noir().
const Theme& Theme::ps2() {
    static const Theme t{
        .id = "ps2",
        .name = "PS2",
        .metalHi = C::rgb255(43, 45, 52),
        .metal = C::rgb255(19, 20, 25),
        .metalLo = C::rgb255(3, 3, 5),
        .edge = C::rgb255(54, 67, 94),
        .screwHi = C::rgb255(70, 83, 107),
        .screwLo = C::rgb255(8, 10, 14),
        .brand = C::rgb255(76, 134, 224),
        .bezel = C::rgb255(5, 8, 14),
        .bezelInner = C::rgb255(8, 20, 38),
        .btnHi = C::rgb255(35, 38, 48),
        .btnLo = C::rgb255(10, 11, 16),
        .btnGlyph = C::rgb255(108, 155, 234),
        .lcdBG = C::rgb255(163, 174, 185),
        .lcdOn = C::rgb255(24, 34, 47),
        .lcdDim = C::rgb255(81, 96, 111),
        .lcdGlow = C::rgb255(174, 198, 226),
        .lcdAccent = C::rgb255(24, 34, 47),
        .emblem = Emblem::ps2,
        .translucent = false,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// The flags and frost are those of ps2(), so the two differ only in id, name, colours and emblem.
const Theme& Theme::xbox() {
    static const Theme t{
        .id = "xbox",
        .name = "Xbox",
        .metalHi = C::rgb255(37, 44, 36),
        .metal = C::rgb255(17, 21, 18),
        .metalLo = C::rgb255(3, 4, 3),
        .edge = C::rgb255(51, 81, 47),
        .screwHi = C::rgb255(63, 76, 58),
        .screwLo = C::rgb255(7, 10, 7),
        .brand = C::rgb255(143, 201, 30),
        .bezel = C::rgb255(5, 10, 5),
        .bezelInner = C::rgb255(10, 22, 8),
        .btnHi = C::rgb255(30, 36, 25),
        .btnLo = C::rgb255(9, 12, 8),
        .btnGlyph = C::rgb255(154, 214, 43),
        .lcdBG = C::rgb255(166, 179, 154),
        .lcdOn = C::rgb255(28, 36, 22),
        .lcdDim = C::rgb255(83, 96, 70),
        .lcdGlow = C::rgb255(184, 211, 144),
        .lcdAccent = C::rgb255(28, 36, 22),
        .emblem = Emblem::xbox,
        .translucent = false,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// One of four translucent themes, with aqua(), smoke() and amber(); these four also share
// Emblem::powerRing. The edge, 124, 255, 74, is far brighter than the body at 18, 61, 30.
const Theme& Theme::xray() {
    static const Theme t{
        .id = "xray",
        .name = "X-Ray",
        .metalHi = C::rgb255(30, 91, 46),
        .metal = C::rgb255(18, 61, 30),
        .metalLo = C::rgb255(6, 23, 12),
        .edge = C::rgb255(124, 255, 74),
        .screwHi = C::rgb255(44, 58, 44),
        .screwLo = C::rgb255(5, 8, 5),
        .brand = C::rgb255(191, 245, 147),
        .bezel = C::rgb255(5, 20, 10),
        .bezelInner = C::rgb255(6, 22, 10),
        .btnHi = C::rgb255(28, 58, 34),
        .btnLo = C::rgb255(8, 22, 13),
        .btnGlyph = C::rgb255(182, 245, 138),
        .lcdBG = C::rgb255(169, 183, 154),
        .lcdOn = C::rgb255(27, 36, 21),
        .lcdDim = C::rgb255(83, 98, 63),
        .lcdGlow = C::rgb255(166, 224, 124),
        .lcdAccent = C::rgb255(27, 36, 21),
        .emblem = Emblem::powerRing,
        .translucent = true,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// Brand and button glyph are one colour, 155, 232, 255, so a change to one has to be made to the
// other to keep them matching; amber() pairs them the same way.
const Theme& Theme::aqua() {
    static const Theme t{
        .id = "aqua",
        .name = "Aqua",
        .metalHi = C::rgb255(30, 78, 91),
        .metal = C::rgb255(18, 55, 66),
        .metalLo = C::rgb255(6, 19, 24),
        .edge = C::rgb255(74, 218, 255),
        .screwHi = C::rgb255(44, 58, 62),
        .screwLo = C::rgb255(5, 8, 9),
        .brand = C::rgb255(155, 232, 255),
        .bezel = C::rgb255(4, 18, 26),
        .bezelInner = C::rgb255(6, 22, 32),
        .btnHi = C::rgb255(18, 56, 66),
        .btnLo = C::rgb255(8, 20, 24),
        .btnGlyph = C::rgb255(155, 232, 255),
        .lcdBG = C::rgb255(159, 180, 184),
        .lcdOn = C::rgb255(20, 36, 42),
        .lcdDim = C::rgb255(70, 96, 103),
        .lcdGlow = C::rgb255(134, 216, 238),
        .lcdAccent = C::rgb255(20, 36, 42),
        .emblem = Emblem::powerRing,
        .translucent = true,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// The only theme whose frost is not 0.05. Its other flags equal those of the three other
// translucent themes, and its colours are near-neutral greys.
const Theme& Theme::smoke() {
    static const Theme t{
        .id = "smoke",
        .name = "Smoke",
        .metalHi = C::rgb255(58, 65, 69),
        .metal = C::rgb255(35, 40, 43),
        .metalLo = C::rgb255(12, 15, 16),
        .edge = C::rgb255(196, 204, 208),
        .screwHi = C::rgb255(57, 64, 68),
        .screwLo = C::rgb255(7, 8, 9),
        .brand = C::rgb255(199, 206, 210),
        .bezel = C::rgb255(10, 14, 16),
        .bezelInner = C::rgb255(12, 16, 18),
        .btnHi = C::rgb255(42, 48, 51),
        .btnLo = C::rgb255(14, 17, 19),
        .btnGlyph = C::rgb255(203, 210, 214),
        .lcdBG = C::rgb255(173, 178, 180),
        .lcdOn = C::rgb255(30, 34, 36),
        .lcdDim = C::rgb255(84, 90, 92),
        .lcdGlow = C::rgb255(192, 200, 204),
        .lcdAccent = C::rgb255(30, 34, 36),
        .emblem = Emblem::powerRing,
        .translucent = true,
        .frost = 0.16,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

// In each colour of this theme red is the largest channel and blue the smallest, the screen
// included, which keeps the whole look warm.
const Theme& Theme::amber() {
    static const Theme t{
        .id = "amber",
        .name = "Amber",
        .metalHi = C::rgb255(91, 70, 32),
        .metal = C::rgb255(61, 47, 18),
        .metalLo = C::rgb255(23, 16, 6),
        .edge = C::rgb255(255, 194, 74),
        .screwHi = C::rgb255(62, 54, 36),
        .screwLo = C::rgb255(10, 8, 5),
        .brand = C::rgb255(255, 217, 138),
        .bezel = C::rgb255(20, 14, 5),
        .bezelInner = C::rgb255(26, 18, 6),
        .btnHi = C::rgb255(58, 46, 20),
        .btnLo = C::rgb255(22, 16, 10),
        .btnGlyph = C::rgb255(255, 217, 138),
        .lcdBG = C::rgb255(185, 176, 150),
        .lcdOn = C::rgb255(36, 28, 16),
        .lcdDim = C::rgb255(94, 84, 62),
        .lcdGlow = C::rgb255(224, 180, 124),
        .lcdAccent = C::rgb255(36, 28, 16),
        .emblem = Emblem::powerRing,
        .translucent = true,
        .frost = 0.05,
        .a11y = false,
        .reflective = true,
        .meshScreen = false,
        .opStyle = false,
    };
    return t;
}

const std::vector<Theme>& Theme::all() {
    // The initialiser list copies each theme into the vector. A new theme needs an entry here as
    // well as an accessor, or by() will not find it and gives noir() instead.
    static const std::vector<Theme> themes = {clarity(), pager(), noir(), op1(),   ps2(),
                                              xbox(),    xray(),  aqua(), smoke(), amber()};
    return themes;
}

const Theme& Theme::by(const std::string& id) {
    // The comparison is exact and case counts: "aqua" finds the theme, while "Aqua" or an empty id
    // ends in noir(). Were two themes to have one id, the first in the list would win.
    for (const Theme& t : all())
        if (t.id == id) return t;
    // A miss returns noir()'s own static, while a hit, even for "noir", is the copy in the list.
    return noir();
}
