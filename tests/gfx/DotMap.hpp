#pragma once

#include "gfx/Lcd.hpp"

#include <QImage>
#include <QPainter>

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
