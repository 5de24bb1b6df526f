#include "gfx/Canvas.hpp"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace gfx {

namespace paths {

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath ellipse(const QRectF& r) {
    QPainterPath p;
    p.addEllipse(r);
    return p;
}

QPainterPath arc(double cx, double cy, double r, double start, double end, bool clockwise) {
    // Qt measures degrees counter-clockwise on screen (y up); here angles grow with y down.
    const double startDeg = -start * 180.0 / M_PI;
    double sweep = (end - start) * 180.0 / M_PI;
    if (!clockwise) {
        while (sweep < 0) sweep += 360;
    } else {
        while (sweep > 0) sweep -= 360;
    }
    QPainterPath p;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    p.arcMoveTo(box, startDeg);
    p.arcTo(box, startDeg, -sweep);
    return p;
}

QPainterPath line(double x0, double y0, double x1, double y1) {
    QPainterPath p;
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    return p;
}

QPainterPath strokeOutline(const QPainterPath& p, double width, Cap cap, Join join) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(cap == Cap::Butt    ? Qt::FlatCap
                  : cap == Cap::Round ? Qt::RoundCap
                                      : Qt::SquareCap);
    s.setJoinStyle(join == Join::Miter   ? Qt::MiterJoin
                   : join == Join::Round ? Qt::RoundJoin
                                         : Qt::BevelJoin);
    return s.createStroke(p);
}

} // namespace paths

Canvas::Canvas(QImage& target, double pixelsPerUnit) : img_(target), ppu_(pixelsPerUnit) {
    p_.begin(&img_);
    p_.scale(ppu_, ppu_);
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

Canvas::~Canvas() {
    p_.end();
}

void Canvas::save() {
    p_.save();
    saved_.push_back(st_);
}

void Canvas::restore() {
    if (saved_.empty()) return;
    p_.restore();
    st_ = saved_.back();
    saved_.pop_back();
}

void Canvas::translate(double dx, double dy) {
    p_.translate(dx, dy);
}
void Canvas::scale(double sx, double sy) {
    p_.scale(sx, sy);
}
void Canvas::rotate(double radians) {
    p_.rotate(radians * 180.0 / M_PI);
}
void Canvas::setAlpha(double a) {
    p_.setOpacity(a);
}
void Canvas::setBlend(Blend b) {
    p_.setCompositionMode(b == Blend::PlusLighter ? QPainter::CompositionMode_Plus
                                                  : QPainter::CompositionMode_SourceOver);
}
void Canvas::setAntialias(bool on) {
    p_.setRenderHint(QPainter::Antialiasing, on);
}
void Canvas::setShadow(double dx, double dy, double blur, const Color& c) {
    st_.shadow = Shadow{dx, dy, blur, c};
}

QPen Canvas::pen() const {
    QPen pen(toQ(st_.stroke), st_.lineWidth);
    pen.setCapStyle(st_.cap == Cap::Butt    ? Qt::FlatCap
                    : st_.cap == Cap::Round ? Qt::RoundCap
                                            : Qt::SquareCap);
    pen.setJoinStyle(st_.join == Join::Miter   ? Qt::MiterJoin
                     : st_.join == Join::Round ? Qt::RoundJoin
                                               : Qt::BevelJoin);
    return pen;
}

// Draws through a layer when a shadow is set: the layer's coverage, blurred, offset and tinted,
// goes down first, then the layer itself.
template <class Draw> void Canvas::paint(const QRectF& userBounds, Draw draw) {
    if (!st_.shadow || st_.shadow->color.a <= 0) {
        draw(p_);
        return;
    }
    const Shadow sh = *st_.shadow;
    const double sigma = sh.blur * ppu_ / 2.0;
    const double margin = std::ceil(3 * sigma) + 2;
    QRectF dev = p_.transform().mapRect(userBounds).adjusted(-2, -2, 2, 2);
    QRect box = dev.toAlignedRect().adjusted(-int(margin), -int(margin), int(margin), int(margin));
    const QPointF offset(sh.dx * ppu_, sh.dy * ppu_);
    const QRect imgRect = img_.rect();
    // Keep what can reach the image: the layer, or its shadow moved by the offset.
    const QRect reach = box.intersected(imgRect.translated(-offset.toPoint()));
    box = box.intersected(imgRect).united(reach);
    if (box.isEmpty()) return;

    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p_.renderHints());
        lp.setTransform(p_.transform() * QTransform::fromTranslate(-box.x(), -box.y()));
        draw(lp);
    }
    QImage shadow(box.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor sc = toQ(sh.color);
    const double sr = sc.redF(), sg = sc.greenF(), sb = sc.blueF(), sa = sc.alphaF();
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const double a = qAlpha(in[x]) / 255.0 * sa;
            out[x] = qRgba(int(std::lround(sr * a * 255)), int(std::lround(sg * a * 255)),
                           int(std::lround(sb * a * 255)), int(std::lround(a * 255)));
        }
    }
    if (sigma > 0.01) shadow = gaussianBlur(shadow, sigma);
    p_.save();
    p_.resetTransform();
    p_.drawImage(QPointF(box.x(), box.y()) + offset, shadow);
    p_.drawImage(QPointF(box.x(), box.y()), layer);
    p_.restore();
}

void Canvas::fillRect(const QRectF& r) {
    const QColor c = toQ(st_.fill);
    paint(r, [&](QPainter& q) { q.fillRect(r, c); });
}

void Canvas::fill(const QPainterPath& path, FillRule rule) {
    QPainterPath p = path;
    p.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const QColor c = toQ(st_.fill);
    paint(p.boundingRect(), [&](QPainter& q) { q.fillPath(p, c); });
}

void Canvas::stroke(const QPainterPath& path) {
    const QPen pn = pen();
    const double w = st_.lineWidth;
    paint(path.boundingRect().adjusted(-w, -w, w, w), [&](QPainter& q) { q.strokePath(path, pn); });
}

void Canvas::clip(const QPainterPath& path) {
    p_.setClipPath(path, Qt::IntersectClip);
}
void Canvas::clipRect(const QRectF& r) {
    p_.setClipRect(r, Qt::IntersectClip);
}

namespace {

QGradientStops qstops(const std::vector<Stop>& stops) {
    QGradientStops out;
    for (const Stop& s : stops) out.append({std::clamp(s.location, 0.0, 1.0), toQ(s.color)});
    return out;
}

} // namespace

void Canvas::linearGradient(const std::vector<Stop>& stops, QPointF from, QPointF to,
                            bool extendStart, bool extendEnd) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0) return;
    // The band between the two end lines, opened on the sides that extend.
    const QPointF u = d / len, n(-u.y(), u.x());
    const double far = 1e6;
    const QPointF a = extendStart ? from - u * far : from;
    const QPointF b = extendEnd ? to + u * far : to;
    QPainterPath band;
    band.moveTo(a + n * far);
    band.lineTo(b + n * far);
    band.lineTo(b - n * far);
    band.lineTo(a - n * far);
    band.closeSubpath();
    QLinearGradient g(from, to);
    g.setStops(qstops(stops));
    g.setSpread(QGradient::PadSpread);
    const QBrush brush(g);
    QRectF bounds = p_.hasClipping() ? p_.clipBoundingRect() : QRectF(-far, -far, 2 * far, 2 * far);
    paint(bounds.intersected(band.boundingRect()), [&](QPainter& q) { q.fillPath(band, brush); });
}

void Canvas::radialGradient(const std::vector<Stop>& stops, QPointF c0, double r0, QPointF c1,
                            double r1, bool extendStart, bool extendEnd) {
    const double far = 1e6;
    QPainterPath region;
    if (extendEnd)
        region.addRect(QRectF(-far, -far, 2 * far, 2 * far));
    else
        region.addEllipse(c1, r1, r1);
    if (!extendStart && r0 > 0) {
        QPainterPath inner;
        inner.addEllipse(c0, r0, r0);
        region = region.subtracted(inner);
    }
    QRadialGradient g(c1, r1, c0, r0);
    g.setStops(qstops(stops));
    g.setSpread(QGradient::PadSpread);
    const QBrush brush(g);
    QRectF bounds = p_.hasClipping() ? p_.clipBoundingRect() : region.boundingRect();
    paint(bounds.intersected(region.boundingRect()),
          [&](QPainter& q) { q.fillPath(region, brush); });
}

void Canvas::drawImage(const QImage& img, const QRectF& dest) {
    paint(dest, [&](QPainter& q) { q.drawImage(dest, img); });
}

QImage gaussianBlur(const QImage& srcIn, double sigma) {
    QImage src = srcIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || src.isNull()) return src;
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[i + radius] = float(std::exp(-i * i / (2 * sigma * sigma)));
    for (float& v : k) v /= sum;
    const int w = src.width(), h = src.height();
    std::vector<float> tmp(size_t(w) * h * 4);
    // Horizontal, edge pixels repeated.
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const QRgb p = row[std::clamp(x + i, 0, w - 1)];
                const float kv = k[i + radius];
                acc[0] += kv * qRed(p);
                acc[1] += kv * qGreen(p);
                acc[2] += kv * qBlue(p);
                acc[3] += kv * qAlpha(p);
            }
            std::copy(acc, acc + 4, &tmp[(size_t(y) * w + x) * 4]);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const float* p = &tmp[(size_t(std::clamp(y + i, 0, h - 1)) * w + x) * 4];
                const float kv = k[i + radius];
                for (int c = 0; c < 4; ++c) acc[c] += kv * p[c];
            }
            auto q = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = q(acc[3]);
            row[x] =
                qRgba(std::min(q(acc[0]), a), std::min(q(acc[1]), a), std::min(q(acc[2]), a), a);
        }
    }
    return out;
}

std::optional<QImage> decodePNG(const std::string& path) {
    QImage img;
    if (!img.load(QString::fromStdString(path), "PNG")) return std::nullopt;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool encodePNG(const QImage& img, const std::string& path) {
    return img.save(QString::fromStdString(path), "PNG");
}

} // namespace gfx
