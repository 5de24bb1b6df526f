#include "gfx/Device.hpp"

#include "core/Format.hpp"

#include <cmath>
#include <map>
#include <mutex>

namespace gfx {

namespace {

const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

Color grey(double g, double a = 1) {
    return {g, g, g, a};
}
Color rgb(double r, double g, double b, double a = 1) {
    return {r, g, b, a};
}
Color c255(int r, int g, int b, double a = 1) {
    return Color::rgb255(r, g, b, a);
}

QPainterPath circle(QPointF c, double r) {
    return paths::ellipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

// Blend toward white by k (k >= 0) or toward black by -k, with alpha a.
Color tint(const Color& c, double k, double a) {
    const Color t = k >= 0 ? c.blended(k, kWhite) : c.blended(-k, kBlack);
    return t.withAlpha(a);
}

QPainterPath polyline(std::initializer_list<QPointF> pts) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

void strokeWith(Canvas& cv, const QPainterPath& p, const Color& c, double width,
                Cap cap = Cap::Butt, Join join = Join::Miter) {
    cv.setStroke(c);
    cv.setLineWidth(width);
    cv.setLineCap(cap);
    cv.setLineJoin(join);
    cv.stroke(p);
}

void fillWith(Canvas& cv, const QPainterPath& p, const Color& c) {
    cv.setFill(c);
    cv.fill(p);
}

void fillRectWith(Canvas& cv, const QRectF& r, const Color& c) {
    cv.setFill(c);
    cv.fillRect(r);
}

} // namespace

std::array<SoftKey, 3> softKeys(Screen s) {
    switch (s) {
    case Screen::gauge:
        return {{{"chart", "STATS"}, {"gear", "SETTINGS"}, {"popout", "POP OUT"}}};
    case Screen::stats:
        return {{{"back", "BACK"}, {"page", "PAGE"}, {"popout", "POP OUT"}}};
    case Screen::settings:
        return {{{"back", "BACK"}, {"down", "NEXT"}, {"change", "CHANGE"}}};
    }
    return {};
}

Fit fitDesign(double viewW, double viewH, bool compact) {
    const double W = compact ? kCompactW : kFullW, H = compact ? kCompactH : kFullH;
    const double s = std::min(viewH / H, viewW / W);
    return {s, (viewW - W * s) / 2, (viewH - H * s) / 2};
}

// ---- the board ----------------------------------------------------------------------------

double PCBRandom::next() {
    state = state * 2862933555777941757ull + 3037000493ull;
    return double((state >> 33) & 0xFFFFFF) / 16777215.0;
}

void drawPCB(Canvas& cv, const QRectF& r) {
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    fillRectWith(cv, r, rgb(0.03, 0.15, 0.07));
    cv.setLineCap(Cap::Round);
    PCBRandom g{0xB16B00B5DEADBEEFull};
    for (int i = 0; i < 46; ++i) {
        const bool copper = g.next() < 0.45;
        const double x = x0 + 8 + (w - 16) * g.next();
        const double y = y0 + 8 + (h - 16) * g.next();
        const double s1 = g.next() < 0.5 ? -1 : 1;
        const double s2 = g.next() < 0.5 ? -1 : 1;
        const double a = s1 * (20 + 70 * g.next());
        const double b = s2 * (10 + 60 * g.next());
        const bool horizontalFirst = g.next() < 0.5;
        const QPainterPath p = horizontalFirst ? polyline({{x, y}, {x + a, y}, {x + a, y + b}})
                                               : polyline({{x, y}, {x, y + a}, {x + b, y + a}});
        cv.setStroke(copper ? rgb(0.7, 0.54, 0.24, 0.8) : rgb(0.16, 0.42, 0.22, 0.85));
        cv.setLineWidth(copper ? 1.6 : 1.2);
        cv.stroke(p);
    }
    g = {0x10A9007AA2F1003Full};
    for (int i = 0; i < 72; ++i) {
        const double x = x0 + 6 + (w - 12) * g.next();
        const double y = y0 + 6 + (h - 12) * g.next();
        fillWith(cv, circle({x, y}, 2), rgb(0.72, 0.55, 0.24));
        fillWith(cv, circle({x, y}, 0.8), rgb(0.05, 0.12, 0.06));
    }
    g = {0xB73EC121D3D6E4EFull};
    for (int i = 0; i < 6; ++i) {
        const double cw = 28 + 30 * g.next();
        const double ch = 22 + 22 * g.next();
        const double cx = x0 + 16 + (w - 32 - cw) * g.next();
        const double cy = y0 + 34 + (h - 68 - ch) * g.next();
        cv.setFill(rgb(0.6, 0.62, 0.66));
        for (double px = cx + 4; px < cx + cw - 3; px += 5) {
            cv.fillRect(QRectF(px, cy - 3, 2, 3));
            cv.fillRect(QRectF(px, cy + ch, 2, 3));
        }
        const QPainterPath body = paths::roundedRect(QRectF(cx, cy, cw, ch), 3);
        fillWith(cv, body, rgb(0.06, 0.07, 0.08));
        cv.setStroke(rgb(0.22, 0.24, 0.26));
        cv.setLineWidth(0.8);
        cv.stroke(body);
        fillWith(cv, paths::ellipse(QRectF(cx + 4, cy + 4, 3, 3)), rgb(0.5, 0.5, 0.55));
    }
    g = {0xD01591C14DA1A237ull};
    const Color parts[3] = {rgb(0.08, 0.09, 0.12), rgb(0.1, 0.2, 0.5), rgb(0.5, 0.3, 0.1)};
    for (int i = 0; i < 14; ++i) {
        const double x = x0 + 10 + (w - 20) * g.next();
        const double y = y0 + 22 + (h - 44) * g.next();
        const double rr = 4 + 3 * g.next();
        const int k = static_cast<int>(2.99 * g.next());
        fillWith(cv, circle({x, y}, rr), parts[k]);
        cv.setStroke(rgb(0.6, 0.6, 0.65, 0.6));
        cv.setLineWidth(0.8);
        cv.stroke(paths::line(x - 0.6 * rr, y, x + 0.6 * rr, y));
    }
    for (int i = 0; i < 3; ++i) { // key rows, continuing the generator
        const int n = static_cast<int>(3 + 3 * g.next());
        const double y = y0 + 14 + (h - 28) * g.next();
        const double x = x0 + 14 + (w - 28 - 14 * n) * g.next();
        for (int k = 0; k < n; ++k) {
            const double kx = x + 14 * k;
            fillWith(cv, circle({kx, y}, 6), rgb(0.1, 0.11, 0.14));
            cv.setStroke(rgb(0.55, 0.56, 0.6, 0.7));
            cv.setLineWidth(0.8);
            cv.stroke(circle({kx, y}, 6));
            fillRectWith(cv, QRectF(kx - 4.2, y - 0.5, 8.4, 1), rgb(0.7, 0.7, 0.72, 0.5));
        }
    }
    for (int i = 0; i < 3; ++i) { // headers
        const double hw = 24 + 20 * g.next();
        const double x = x0 + 12 + (w - 24 - hw) * g.next();
        const double y = y0 + 16 + (h - 32) * g.next();
        fillRectWith(cv, QRectF(x, y, hw, 8), rgb(0.05, 0.06, 0.07));
        cv.setFill(rgb(0.55, 0.44, 0.2));
        for (double px = x + 3; px < x + hw - 2; px += 5) cv.fillRect(QRectF(px, y + 2, 2, 4));
    }
    cv.setStroke(rgb(0.8, 0.85, 0.8, 0.22));
    cv.setLineWidth(0.7);
    for (int i = 0; i < 26; ++i) { // silkscreen marks
        const double x = x0 + 8 + (w - 24) * g.next();
        const double y = y0 + 8 + (h - 16) * g.next();
        const double len = 4 + 6 * g.next();
        cv.stroke(paths::line(x, y, x + len, y));
    }
}

namespace {

struct BoardCache {
    std::mutex mu;
    std::vector<std::pair<std::string, QImage>> images;
    std::optional<QImage> art;
};

BoardCache& boards() {
    static BoardCache c;
    return c;
}

} // namespace

void setPCBArt(std::optional<QImage> art) {
    std::lock_guard<std::mutex> l(boards().mu);
    boards().art = std::move(art);
    boards().images.clear();
}

std::vector<std::string> blurredPCBCacheKeys() {
    std::lock_guard<std::mutex> l(boards().mu);
    std::vector<std::string> keys;
    for (const auto& [k, img] : boards().images) keys.push_back(k);
    return keys;
}

void drawBlurredPCB(Canvas& cv, const QRectF& r, double blur) {
    const int pw = int(std::lround(2 * r.width())), ph = int(std::lround(2 * r.height()));
    if (pw < 1 || ph < 1) {
        drawPCB(cv, r);
        return;
    }
    const std::string key =
        std::to_string(pw) + "x" + std::to_string(ph) + "@" + Format::shortestDecimal(blur);
    BoardCache& cache = boards();
    std::unique_lock<std::mutex> lock(cache.mu);
    for (const auto& [k, img] : cache.images)
        if (k == key) {
            const QImage hit = img;
            lock.unlock();
            cv.drawImage(hit, r);
            return;
        }
    QImage bitmap(pw, ph, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        Canvas off(bitmap, 2);
        off.translate(-r.x(), -r.y());
        if (cache.art)
            off.drawImage(*cache.art, r);
        else
            drawPCB(off, r);
    }
    const QImage blurred = gaussianBlur(bitmap, 2 * blur);
    if (cache.images.size() > 4) cache.images.clear();
    cache.images.emplace_back(key, blurred);
    lock.unlock();
    cv.drawImage(blurred, r);
}

// ---- emblems ------------------------------------------------------------------------------

void drawPSButtons(Canvas& cv, QPointF c) {
    const double cx = c.x(), cy = c.y();
    const double xs[4] = {cx - 33, cx - 11, cx + 11, cx + 33};
    const Color colours[4] = {c255(89, 195, 165), c255(226, 74, 91), c255(90, 123, 224),
                              c255(224, 91, 168)};
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i];
        QPainterPath p;
        switch (i) {
        case 0:
            p = polyline({{x, cy - 6}, {x + 5.52, cy + 4.32}, {x - 5.52, cy + 4.32}});
            p.closeSubpath();
            break;
        case 1:
            p = circle({x, cy}, 5.1);
            break;
        case 2:
            p = polyline({{x - 4.8, cy - 4.8}, {x + 4.8, cy + 4.8}});
            p.addPath(polyline({{x + 4.8, cy - 4.8}, {x - 4.8, cy + 4.8}}));
            break;
        default:
            p.addRect(QRectF(x - 4.32, cy - 4.32, 8.64, 8.64));
        }
        cv.save();
        cv.setShadow(0, 0, 4, colours[i]);
        strokeWith(cv, p, colours[i], 1.7, Cap::Round, Join::Round);
        cv.restore();
    }
}

void drawXboxJewel(Canvas& cv, QPointF c, double r) {
    const Color green = c255(119, 195, 18);
    cv.save();
    cv.radialGradient({{0, green.withAlpha(0.55)}, {1, green.withAlpha(0)}}, c, 0, c, 1.7 * r);
    cv.restore();
    cv.save();
    cv.clip(circle(c, r));
    cv.radialGradient({{0, c255(20, 38, 12)}, {1, c255(5, 10, 3)}}, c - QPointF(0.3 * r, 0.3 * r),
                      0, c, r, false, true);
    cv.restore();
    strokeWith(cv, circle(c, r), green.withAlpha(0.8), 1.2);
    cv.save();
    const Color lime = c255(182, 242, 74);
    cv.setShadow(0, 0, 5, lime);
    QPainterPath x =
        paths::line(c.x() - 0.55 * r, c.y() - 0.55 * r, c.x() + 0.55 * r, c.y() + 0.55 * r);
    x.addPath(paths::line(c.x() + 0.55 * r, c.y() - 0.55 * r, c.x() - 0.55 * r, c.y() + 0.55 * r));
    strokeWith(cv, x, lime, 0.3 * r, Cap::Round);
    cv.restore();
}

void drawOP1Knobs(Canvas& cv, QPointF c) {
    const double xs[4] = {c.x() - 36, c.x() - 12, c.x() + 12, c.x() + 36};
    const Color colours[4] = {c255(54, 166, 224), c255(61, 190, 82), c255(241, 242, 244),
                              c255(245, 96, 30)};
    const double angles[4] = {0.62 * M_PI, 1.15 * M_PI, 1.75 * M_PI, 0.35 * M_PI};
    for (int i = 0; i < 4; ++i) {
        const QPointF k(xs[i], c.y());
        fillWith(cv, circle(k, 9.5), c255(191, 194, 200));
        cv.save();
        cv.clip(circle(k, 8));
        fillWith(cv, circle(k, 8), colours[i]);
        cv.radialGradient({{0, grey(1, 0.45)}, {1, grey(1, 0)}}, k - QPointF(2.8, 3.2), 0, k, 11.2);
        cv.restore();
        strokeWith(cv, circle(k, 8), grey(0, 0.18), 0.8);
        const double t = angles[i];
        strokeWith(cv,
                   paths::line(k.x() - 4.96 * std::cos(t), k.y() - 4.96 * std::sin(t),
                               k.x() + 4.96 * std::cos(t), k.y() + 4.96 * std::sin(t)),
                   i == 2 ? c255(154, 157, 163) : grey(1, 0.85), 2.56, Cap::Round);
    }
}

void drawPowerRing(Canvas& cv, QPointF c, double r, const Theme& theme) {
    const Color glow = theme.lcdGlow;
    cv.radialGradient({{0, glow.withAlpha(0.55)}, {1, glow.withAlpha(0)}}, c, 0, c, 1.9 * r);
    fillWith(cv, circle(c, r), c255(10, 20, 10));
    strokeWith(cv, circle(c, r), glow.withAlpha(0.8), 1.2);
    cv.save();
    cv.setShadow(0, 0, 5, glow);
    QPainterPath p = paths::arc(c.x(), c.y(), 0.5 * r, -0.32 * M_PI, 1.32 * M_PI, false);
    p.addPath(paths::line(c.x(), c.y() - 0.72 * r, c.x(), c.y() - 0.05 * r));
    strokeWith(cv, p, glow, 2, Cap::Round);
    cv.restore();
}

void drawPagerBadge(Canvas& cv, QPointF c) {
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 6; ++k) {
            const double x = c.x() - 31 + 6 * k, y = c.y() - 6 + 6 * row;
            fillWith(cv, circle({x, y}, 1.7), grey(0, 0.5));
            fillWith(cv, circle({x, y - 0.6}, 1.7), grey(1, 0.05));
        }
    cv.save();
    const QPointF led(c.x() + 21, c.y());
    cv.radialGradient({{0, c255(255, 59, 48, 0.55)}, {1, c255(255, 59, 48, 0)}}, led, 0, led, 11);
    fillWith(cv, circle(led, 3.4), c255(224, 36, 27));
    fillWith(cv, circle({c.x() + 20.7, c.y() - 0.8}, 1.3), c255(255, 165, 158, 0.9));
    cv.restore();
}

void drawEmblem(Canvas& cv, Emblem e, QPointF c, const Theme& theme) {
    switch (e) {
    case Emblem::ps2:
        drawPSButtons(cv, c);
        break;
    case Emblem::xbox:
        drawXboxJewel(cv, c, 12);
        break;
    case Emblem::op1:
        drawOP1Knobs(cv, c);
        break;
    case Emblem::powerRing:
        drawPowerRing(cv, c, 12, theme);
        break;
    case Emblem::pager:
        drawPagerBadge(cv, c);
        break;
    case Emblem::none:
        break;
    }
}

// ---- keys ---------------------------------------------------------------------------------

void drawGlyph(Canvas& cv, const std::string& name, QPointF c, double s, const Color& color) {
    cv.save();
    cv.setStroke(color);
    cv.setFill(color);
    cv.setLineWidth(1.8);
    cv.setLineCap(Cap::Round);
    cv.setLineJoin(Join::Round);
    const double h = s / 2, cx = c.x(), cy = c.y();
    if (name == "chart") {
        const double xs[3] = {cx - 0.32 * s, cx, cx + 0.32 * s};
        const double hs[3] = {0.4 * s, 0.6 * s, 0.8 * s};
        for (int i = 0; i < 3; ++i)
            cv.fillRect(QRectF(xs[i] - 0.1 * s, cy + 0.4 * s - hs[i], 0.2 * s, hs[i]));
    } else if (name == "gear") {
        const double g = 0.52 * h;
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            teeth.addPath(paths::line(cx + 1.02 * g * std::cos(a), cy + 1.02 * g * std::sin(a),
                                      cx + 1.5 * g * std::cos(a), cy + 1.5 * g * std::sin(a)));
        }
        cv.stroke(teeth);
        cv.stroke(circle(c, g));
        cv.fill(circle(c, 0.32 * g));
    } else if (name == "popout") {
        QPainterPath sq;
        sq.addRect(QRectF(cx - 0.85 * h, cy - 0.35 * h, 1.15 * h, 1.15 * h));
        cv.stroke(sq);
        cv.stroke(paths::line(cx + 0.05 * h, cy - 0.15 * h, cx + 0.9 * h, cy - 0.95 * h));
        cv.stroke(polyline({{cx + 0.4 * h, cy - 0.95 * h},
                            {cx + 0.9 * h, cy - 0.95 * h},
                            {cx + 0.9 * h, cy - 0.45 * h}}));
    } else if (name == "back") {
        cv.stroke(polyline(
            {{cx + 0.3 * h, cy - 0.6 * h}, {cx - 0.35 * h, cy}, {cx + 0.3 * h, cy + 0.6 * h}}));
    } else if (name == "page") {
        cv.stroke(polyline(
            {{cx - 0.3 * h, cy - 0.6 * h}, {cx + 0.35 * h, cy}, {cx - 0.3 * h, cy + 0.6 * h}}));
    } else if (name == "down") {
        cv.stroke(polyline(
            {{cx - 0.6 * h, cy - 0.3 * h}, {cx, cy + 0.35 * h}, {cx + 0.6 * h, cy - 0.3 * h}}));
    } else if (name == "change") {
        cv.stroke(paths::line(cx - 0.85 * h, cy - 0.5 * h, cx + 0.85 * h, cy - 0.5 * h));
        cv.fill(circle({cx - 0.15 * h, cy - 0.5 * h}, 0.26 * h));
        cv.stroke(paths::line(cx - 0.85 * h, cy + 0.5 * h, cx + 0.85 * h, cy + 0.5 * h));
        cv.fill(circle({cx + 0.3 * h, cy + 0.5 * h}, 0.26 * h));
    }
    cv.restore();
}

void drawButton(Canvas& cv, const QRectF& k, const char* glyph, double flash, const Theme& theme) {
    const bool dark = theme.metal.brightness() < 0.45;
    const double body = dark ? 0.09 : 0.96, ink = dark ? 0.96 : 0.1;
    const Color edge = dark ? kWhite : kBlack;
    const double edgeAlpha = dark ? 0.1 : 0.18;
    const QPainterPath path = paths::roundedRect(k, 12);
    const QPointF mid = k.center();
    cv.save();
    cv.clip(path);
    fillRectWith(cv, k, grey(body));
    cv.linearGradient({{0, edge.withAlpha(0.05)}, {0.5, edge.withAlpha(0)}}, {mid.x(), k.top()},
                      mid);
    if (flash > 0.01) fillRectWith(cv, k, grey(ink, 0.16 * flash));
    cv.restore();
    strokeWith(cv, path, edge.withAlpha(edgeAlpha), 1);
    drawGlyph(cv, glyph, {mid.x(), mid.y() + 1.5 * flash}, 22, grey(ink));
}

void drawScrew(Canvas& cv, QPointF c, double r, const Theme& theme) {
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    cv.save();
    cv.clip(circle(c, r));
    cv.linearGradient({{0, theme.screwHi}, {1, theme.screwLo}}, box.topLeft(), box.bottomRight());
    cv.restore();
    strokeWith(cv, circle(c, r), grey(0, 0.4), 1);
    cv.save();
    cv.translate(c.x(), c.y());
    cv.rotate(M_PI / 5);
    fillRectWith(cv, QRectF(-0.6 * r, -0.9, 1.2 * r, 1.8), grey(0, 0.45));
    cv.restore();
}

// ---- body ---------------------------------------------------------------------------------

namespace {

std::vector<Stop> spectrum(double alpha) {
    const double hues[7] = {0.83, 0.66, 0.52, 0.34, 0.15, 0.07, 0.92};
    const double locs[7] = {0, 0.18, 0.36, 0.54, 0.72, 0.86, 1};
    std::vector<Stop> s;
    for (int i = 0; i < 7; ++i) s.push_back({locs[i], Color::hsb(hues[i], 0.85, 1, alpha)});
    return s;
}

void drawTranslucentBody(Canvas& cv, const QRectF& R, const QPainterPath& P, double corner,
                         bool compact, const Theme& theme) {
    const Color c = theme.lcdGlow;
    cv.save();
    cv.clip(P);
    drawBlurredPCB(cv, R, compact ? 2.4 : 3.6);
    const double midX = R.center().x();
    cv.linearGradient(
        {{0, tint(c, 0.34, 0.16)}, {0.5, tint(c, -0.14, 0.40)}, {1, tint(c, -0.55, 0.64)}},
        {midX, R.top()}, {midX, R.bottom()});
    cv.save();
    cv.setBlend(Blend::PlusLighter);
    cv.linearGradient(spectrum(0.05), R.topLeft(), R.bottomRight());
    cv.restore();
    fillRectWith(cv, R, tint(c, 0.5, theme.frost));
    {
        cv.save();
        cv.clip(P);
        const double b = compact ? 16 : 22;
        cv.setShadow(0, 0, b, grey(0, 0.55));
        QPainterPath ring = paths::roundedRect(R.adjusted(-b, -b, b, b), corner + b);
        ring.addPath(paths::roundedRect(R, corner));
        cv.setFill(grey(0, 0.9));
        cv.fill(ring, FillRule::EvenOdd);
        cv.restore();
    }
    cv.linearGradient({{0, grey(1, 0.14)}, {0.45, grey(1, 0)}}, {midX, R.top()},
                      {midX, R.center().y()});
    cv.setBlend(Blend::PlusLighter);
    const QPointF spot(R.left() + 0.72 * R.width(), R.top() + 0.16 * R.height());
    cv.radialGradient({{0, grey(1, 0.95)}, {0.25, grey(1, 0.5)}, {1, grey(1, 0)}}, spot, 0, spot,
                      0.34 * R.width());
    cv.setBlend(Blend::Normal);
    cv.restore();

    cv.save();
    cv.clip(P);
    const QPainterPath inner = paths::roundedRect(R.adjusted(1.5, 1.5, -1.5, -1.5), corner - 1.5);
    strokeWith(cv, inner.translated(0, 0.8), rgb(0.5, 0.9, 1, 0.35), 1);
    strokeWith(cv, inner.translated(0, -0.8), rgb(1, 0.5, 0.9, 0.3), 1);
    cv.save();
    cv.clip(paths::strokeOutline(inner, 1.4));
    cv.linearGradient({{0, grey(1, 0.6)}, {1, grey(1, 0.12)}}, {midX, R.top()}, {midX, R.bottom()});
    cv.restore();
    cv.restore();
    strokeWith(cv, P, tint(c, 0.55, 0.85), 1.5);
}

void drawReflectiveSheen(Canvas& cv, const QRectF& S, const Theme& theme) {
    cv.linearGradient({{0, grey(0, 0.22)}, {1, grey(0, 0)}}, S.topLeft(), {S.left(), S.top() + 20});
    cv.linearGradient({{0, grey(0, 0.22)}, {1, grey(0, 0)}}, S.topLeft(), {S.left() + 16, S.top()});
    cv.linearGradient({{0, theme.lcdGlow.withAlpha(0)}, {1, theme.lcdGlow.withAlpha(0.14)}},
                      {S.left(), S.bottom() - 34}, {S.left(), S.bottom()});
}

} // namespace

DeviceLayout layoutFor(bool compact, bool externalGlassBody) {
    DeviceLayout out;
    const double W = compact ? kCompactW : kFullW;
    const double w = compact ? 240 : 300, top = compact ? 24 : 66;
    out.lcdRect = QRectF((W - w) / 2, top, w, 176 * (w / 120));
    const double gx = compact && externalGlassBody ? 8 : 14;
    const double gy = compact ? (externalGlassBody ? 8 : 18) : 14;
    out.bezelRect = out.lcdRect.adjusted(-gx, -gy, gx, gy);
    if (compact) return out;
    const QRectF& bezel = out.bezelRect;
    const double kw = (bezel.width() - 24) / 3;
    for (int i = 0; i < 3; ++i)
        out.buttonRects.push_back(
            QRectF(bezel.left() + (kw + 12) * i, bezel.bottom() + 16, kw, 60));
    const QPointF ec(W / 2, (bezel.bottom() + 16 + 60 + kFullH) / 2);
    out.emblemRect = QRectF(ec.x() - 74, ec.y() - 22, 148, 44);
    return out;
}

DeviceLayout drawDevice(Canvas& cv, const DeviceLook& look) {
    DeviceLayout out;
    const Theme& t = look.theme;
    const bool compact = look.compact;
    const QRectF bodyR = compact ? QRectF(6, 6, 268, 388) : QRectF(0, 0, 360, 660);
    const double corner = compact ? 30 : 24;
    if (!compact && !look.externalGlassBody) fillRectWith(cv, QRectF(0, 0, 360, 660), t.metalLo);
    const QPainterPath body = paths::roundedRect(bodyR, corner);

    if (look.externalGlassBody) {
        strokeWith(cv, body, t.edge.withAlpha(0.5), 1);
    } else if (t.translucent) {
        drawTranslucentBody(cv, bodyR, body, corner, compact, t);
    } else {
        cv.save();
        cv.clip(body);
        cv.linearGradient({{0, t.metalHi}, {0.42, t.metal}, {1, t.metalLo}}, bodyR.topLeft(),
                          bodyR.bottomRight());
        if (!t.reflective) {
            cv.setAntialias(false);
            cv.setFill(grey(1, 0.04));
            for (double y = bodyR.top(); y < bodyR.bottom(); y += 2)
                cv.fillRect(QRectF(bodyR.left(), y, bodyR.width(), 0.5));
            cv.setAntialias(true);
        }
        cv.restore();
        strokeWith(cv, body, t.edge.withAlpha(0.9), 1.5);
        if (t.reflective) {
            strokeWith(cv, paths::roundedRect(bodyR.adjusted(5, 5, -5, -5), corner - 4),
                       grey(0, 0.3), 1);
            strokeWith(cv, paths::roundedRect(bodyR.adjusted(6.2, 6.2, -6.2, -6.2), corner - 5),
                       grey(1, 0.06), 1);
        }
    }

    const double inset = compact ? 20 : 26;
    const QPointF screws[4] = {{bodyR.left() + inset, bodyR.top() + inset},
                               {bodyR.right() - inset, bodyR.top() + inset},
                               {bodyR.left() + inset, bodyR.bottom() - inset},
                               {bodyR.right() - inset, bodyR.bottom() - inset}};
    for (int i = 0; i < 4; ++i)
        if (!(compact && i == 1)) drawScrew(cv, screws[i], 7, t); // the close button sits there

    out = layoutFor(compact, look.externalGlassBody);
    const QRectF lcd = out.lcdRect, bezel = out.bezelRect;
    const QPainterPath bezelPath = paths::roundedRect(bezel, 16);
    fillWith(cv, bezelPath, t.bezel);
    strokeWith(cv, bezelPath, t.bezelInner, 2);
    strokeWith(cv, bezelPath, t.lcdGlow.withAlpha(0.25), 0.75);

    auto screen = [&](const LCD& l) {
        if (compact || look.screen == Screen::gauge) {
            GaugeState s = look.state;
            s.fraction = look.displayFraction;
            if (look.largePrint)
                drawGaugeLargeScreen(l, s, t, look.blinkOn);
            else if (t.opStyle)
                drawGaugeScreenOP1(l, s, t, look.blinkOn);
            else
                drawGaugeScreen(l, s, t, look.blinkOn);
        } else if (look.screen == Screen::stats) {
            drawStatsScreen(l, look.stats, t, look.statsPage);
        } else {
            drawSettingsScreen(l, look.rows, look.settingsSel, t, look.state.live);
        }
    };
    drawPanel(cv, lcd, t, screen, [&] { drawReflectiveSheen(cv, lcd, t); });
    if (compact) return out;

    const auto keys = softKeys(look.screen);
    for (int i = 0; i < 3; ++i)
        drawButton(cv, out.buttonRects[size_t(i)], keys[size_t(i)].glyph, look.btnFlash[size_t(i)],
                   t);
    const QPointF ec = out.emblemRect.center();
    drawEmblem(cv, t.emblem, ec, t);
    return out;
}

GlassFrame externalGlassFrame(double viewW, double viewH, bool compact) {
    const Fit fit = fitDesign(viewW, viewH, compact);
    const double W = compact ? kCompactW : kFullW, H = compact ? kCompactH : kFullH;
    const double f = compact ? 6 : 0;
    const double h = fit.s * (H - 2 * f);
    return {QRectF(fit.ox + fit.s * f, viewH - (fit.oy + fit.s * f) - h, fit.s * (W - 2 * f), h),
            fit.s * (compact ? 30 : 24)};
}

void drawGlassInlay(Canvas& cv, const QRectF& v, double corner, const Theme& theme) {
    cv.save();
    cv.clip(paths::roundedRect(v, corner));
    std::optional<QImage> art;
    {
        std::lock_guard<std::mutex> l(boards().mu);
        art = boards().art;
    }
    if (art) {
        cv.save();
        cv.setAlpha(0.5);
        cv.drawImage(*art, v);
        cv.restore();
    }
    fillRectWith(cv, v, theme.lcdGlow.withAlpha(0.12));
    cv.restore();
}

void drawCloseButton(Canvas& cv, const QRectF& bounds, bool hovering, bool pressed) {
    const QRectF B = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    const double mx = B.center().x(), my = B.center().y(), d = B.width();
    const Color red = rgb(0.92, 0.31, 0.28);
    const QPainterPath c = paths::ellipse(B);
    cv.save();
    cv.setShadow(0, 0, pressed ? 3 : 6, hovering ? rgb(0.95, 0.32, 0.28, 0.9) : grey(0, 0.55));
    fillWith(cv, c, grey(0, 0.001));
    cv.restore();
    const Color topC = hovering ? red.withAlpha(0.92) : grey(1, pressed ? 0.42 : 0.3);
    const Color botC = hovering ? red.withAlpha(0.68) : grey(1, pressed ? 0.2 : 0.12);
    cv.save();
    cv.clip(c);
    cv.linearGradient({{0, topC}, {1, botC}}, {mx, B.top()}, {mx, B.bottom()});
    const QPointF hl(mx, B.top() + 0.35 * d / 2);
    cv.radialGradient({{0, grey(1, 0.55)}, {1, grey(1, 0)}}, hl, 0, hl, 1.1 * d / 2);
    cv.restore();
    strokeWith(cv, c, hovering ? red : grey(1, 0.6), pressed ? 1.6 : 1.2);
    const double a = d / 2 * (pressed ? 0.36 : 0.42);
    QPainterPath x = paths::line(mx - a, my - a, mx + a, my + a);
    x.addPath(paths::line(mx + a, my - a, mx - a, my + a));
    strokeWith(cv, x, hovering ? kWhite : grey(1, 0.92), 1.8, Cap::Round);
}

} // namespace gfx
