#pragma once

#include "gfx/Lcd.hpp"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A screen drawn at two pixels per unit onto its background, read back as the colour at the
// centre of every dot.
struct DotMap {
    static constexpr double kPpu = 2.0, kPitch = 2.5;
    QImage img;

    explicit DotMap(const QColor& background, const std::function<void(const gfx::LCD&)>& draw)
        : img(int(120 * kPitch * kPpu) + 4, int(176 * kPitch * kPpu) + 4,
              QImage::Format_ARGB32_Premultiplied) {
        img.fill(background);
        QPainter p(&img);
        p.scale(kPpu, kPpu);
        p.setRenderHint(QPainter::Antialiasing, false);
        gfx::LCD lcd;
        lcd.ctx = &p;
        lcd.pitch = kPitch;
        draw(lcd);
    }

    QColor at(int x, int y) const {
        return img.pixelColor(int((kPitch * x + kPitch / 2) * kPpu),
                              int((kPitch * y + kPitch / 2) * kPpu));
    }

    // One character per dot of a rectangle of the grid: the key of the palette colour that the
    // dot shows, or '?' for a colour not in the palette.
    std::vector<std::string> rows(int x0, int y0, int w, int h,
                                  const std::vector<std::pair<char, QColor>>& palette) const {
        std::vector<std::string> out;
        for (int y = y0; y < y0 + h; ++y) {
            std::string r;
            for (int x = x0; x < x0 + w; ++x) {
                const QRgb c = at(x, y).rgba();
                char k = '?';
                for (const auto& [key, col] : palette)
                    if (near(c, col.rgba())) k = key;
                r += k;
            }
            out.push_back(r);
        }
        return out;
    }

    static bool near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
    }
};

} // namespace testsupport

namespace testsupport {

// Whether the dots of `text`, laid out from column x at row y in the pixel font at scale 1,
// all show the colour `c` (the cells' unlit dots are not checked: neighbours may overlap).
inline ::testing::AssertionResult textAt(const DotMap& m, const std::string& text, int x, int y,
                                         const QColor& c) {
    int k = 0;
    for (unsigned char ch : text) {
        const auto* g = gfx::PF::g(char32_t(ch));
        if (!g) { // drawn as a blank cell
            ++k;
            continue;
        }
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if ((*g)[r][col] == '1') {
                    const int dx = x + 6 * k + col, dy = y + r;
                    if (dx < 120 && !DotMap::near(m.at(dx, dy).rgba(), c.rgba()))
                        return ::testing::AssertionFailure()
                               << "\"" << text << "\": dot " << dx << "," << dy << " is not lit";
                }
        ++k;
    }
    return ::testing::AssertionSuccess();
}

// The first column of text right-aligned to an exclusive edge.
inline int rightStart(const std::string& text, int right) {
    return right - (6 * int(text.size()) - 1);
}

} // namespace testsupport
