/*
 * Draws shapes, gradients and images in user units onto a QImage through QPainter. Colours, line
 * style and shadow are kept in st_, while transform, clip, opacity and blend mode live in the
 * painter, so save() and restore() move both together. Everything painted goes through paint(),
 * which draws directly or, when a shadow is set, by way of a temporary layer. gaussianBlur() blurs
 * those shadows and also works on its own, and the PNG functions move images to and from files.
 */
#include "gfx/Canvas.hpp"

#include "core/system/PosixFile.hpp"

#include <QBuffer>
#include <QHash>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>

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
    // With `clockwise` false the angle grows from start to end, with true it falls; whole turns
    // are added until the sign fits. From 0 to pi/2 that is 90 degrees by way of the lower right,
    // or -270 the other way round. The sign is turned once more for Qt in arcTo().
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
    // The painter stays open on the caller's image until the destructor, so the image must outlive
    // the canvas, and its pixels are best read once the canvas is gone.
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
    // A restore without a save is ignored, which keeps saved_ and the painter's own stack at the
    // same depth.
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
    // Offset and blur stay in units and paint() multiplies them by ppu_ alone, so a later scale()
    // or rotate() does not change the shadow.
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

namespace {

// A layer's coverage, tinted with the shadow colour and blurred. The same shapes cast the same
// shadow frame after frame, so the last few are kept.
QImage shadowOf(const QImage& layer, const Color& color, double sigma) {
    struct Memo {
        size_t key;
        QImage shadow;
    };
    // One list per thread, so no lock is needed. The key covers the layer's pixels, its size, the
    // blur and the colour, since a change in any of them changes the shadow.
    static thread_local std::vector<Memo> memo;
    const size_t key = qHashBits(
        layer.constBits(), size_t(layer.sizeInBytes()),
        qHashMulti(0, layer.width(), layer.height(), sigma, color.r, color.g, color.b, color.a));
    for (const Memo& m : memo)
        if (m.key == key) return m.shadow;

    QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor sc = toQ(color);
    const double sr = sc.redF(), sg = sc.greenF(), sb = sc.blueF(), sa = sc.alphaF();
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            // Only the layer's alpha matters, not its colours. The tint is multiplied by the
            // result because the format is premultiplied: alpha 128 under a shadow of alpha 0.5
            // gives 64.
            const double a = qAlpha(in[x]) / 255.0 * sa;
            out[x] = qRgba(int(std::lround(sr * a * 255)), int(std::lround(sg * a * 255)),
                           int(std::lround(sb * a * 255)), int(std::lround(a * 255)));
        }
    }
    if (sigma > 0.01) shadow = gaussianBlur(shadow, sigma);
    // Drops the entry added first, whether or not it was used lately, so at most eight are kept.
    if (memo.size() >= 8) memo.erase(memo.begin());
    memo.push_back({key, shadow});
    return shadow;
}

} // namespace

// Draws through a layer when a shadow is set: the layer's coverage, blurred, offset and tinted,
// goes down first, then the layer itself.
template <class Draw> void Canvas::paint(const QRectF& userBounds, Draw draw) {
    // A fully transparent shadow counts as none and spares the layer.
    if (!st_.shadow || st_.shadow->color.a <= 0) {
        draw(p_);
        return;
    }
    const Shadow sh = *st_.shadow;
    // The blur is twice the Gaussian's sigma. A blur of 6 at 2 pixels per unit gives sigma 6 and a
    // margin of 20 pixels, three sigmas and 2 to spare, beyond which the shadow has practically
    // faded out.
    const double sigma = sh.blur * ppu_ / 2.0;
    const double margin = std::ceil(3 * sigma) + 2;
    QRectF dev = p_.transform().mapRect(userBounds).adjusted(-2, -2, 2, 2);
    QRect box = dev.toAlignedRect().adjusted(-int(margin), -int(margin), int(margin), int(margin));
    const QPointF offset(sh.dx * ppu_, sh.dy * ppu_);
    const QRect imgRect = img_.rect();
    // Keep what can reach the image: the layer, or its shadow moved by the offset.
    const QRect reach = box.intersected(imgRect.translated(-offset.toPoint()));
    // A shape off the image can still cast a shadow onto it: with an image 100 pixels wide, a box
    // from 110 to 150 and an offset of -30, the part from 110 to 130 is kept because its shadow
    // lands on 80 to 100.
    box = box.intersected(imgRect).united(reach);
    if (box.isEmpty()) return;

    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // Hints and transform are copied, but opacity, blend mode and clip are not: they take
        // effect when the layer is put down through p_, and opacity set here as well would count
        // twice.
        QPainter lp(&layer);
        lp.setRenderHints(p_.renderHints());
        // The shift comes after the canvas transform, so the box's top left corner falls on the
        // layer's first pixel.
        lp.setTransform(p_.transform() * QTransform::fromTranslate(-box.x(), -box.y()));
        draw(lp);
    }
    const QImage shadow = shadowOf(layer, sh.color, sigma);
    p_.save();
    // The box and the offset are in device pixels already; the transform would scale them a second
    // time.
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
    // Works on a copy because the rule is a property of the path; the one passed in replaces
    // whatever the caller's path carries.
    QPainterPath p = path;
    p.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const QColor c = toQ(st_.fill);
    paint(p.boundingRect(), [&](QPainter& q) { q.fillPath(p, c); });
}

void Canvas::stroke(const QPainterPath& path) {
    const QPen pn = pen();
    const double w = st_.lineWidth;
    // The bounds size the layer when a shadow is set. A stroke reaches half its width past the
    // path, and a square cap on a diagonal end about 0.71 of it, so a full width is added.
    paint(path.boundingRect().adjusted(-w, -w, w, w), [&](QPainter& q) { q.strokePath(path, pn); });
}

void Canvas::clip(const QPainterPath& path) {
    p_.setClipPath(path, Qt::IntersectClip);
}
void Canvas::clipRect(const QRectF& r) {
    p_.setClipRect(r, Qt::IntersectClip);
}

void Canvas::clipPixels(const QPainterPath& path) {
    // The path is taken to device pixels and its corners rounded, 10.4 to 10 and 10.6 to 11, so
    // the clip follows whole pixels and has no soft edge.
    const QPolygonF poly = path.toFillPolygon(p_.transform());
    QPolygon px;
    px.reserve(poly.size());
    for (const QPointF& pt : poly) px << QPoint(int(std::lround(pt.x())), int(std::lround(pt.y())));
    const QTransform t = p_.transform();
    p_.resetTransform(); // a region clip is taken in the coordinates in force
    p_.setClipRegion(QRegion(px, Qt::WindingFill), Qt::IntersectClip);
    p_.setTransform(t);
}

namespace {

QGradientStops qstops(const std::vector<Stop>& stops) {
    QGradientStops out;
    // QGradient accepts positions from 0 to 1 only, so stops outside are moved to the nearest end.
    for (const Stop& s : stops) out.append({std::clamp(s.location, 0.0, 1.0), toQ(s.color)});
    return out;
}

} // namespace

void Canvas::linearGradient(const std::vector<Stop>& stops, QPointF from, QPointF to,
                            bool extendStart, bool extendEnd) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Without a distance there is no direction, and the division by len below would fail.
    if (len <= 0) return;
    // Only the visible part of the clip is painted: cost follows what shows.
    const QRectF view = p_.transform().inverted().mapRect(QRectF(img_.rect()));
    const QRectF area = p_.hasClipping() ? p_.clipBoundingRect().intersected(view) : view;
    if (area.isEmpty()) return;
    QLinearGradient g(from, to);
    g.setStops(qstops(stops));
    g.setSpread(QGradient::PadSpread);
    const QBrush brush(g);
    const QPointF u = d / len, n(-u.y(), u.x());
    double tmin = 1e300, tmax = -1e300;
    for (const QPointF& c :
         {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        // The distance of a corner along the axis, counted from `from`. For an axis from x = 0 to
        // 100, an area from 20 to 80 lies within the band and is filled plainly, one from 120 to
        // 200 is skipped unless the end extends, and one from 50 to 150 needs the band cut out.
        const double t = QPointF::dotProduct(c - from, u);
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
    }
    const double lo = extendStart ? -1e300 : 0, hi = extendEnd ? 1e300 : len;
    if (tmax < lo || tmin > hi) return; // all of it before the start or after the end
    if (tmin >= lo && tmax <= hi) {     // all of it within the band: a plain fill
        paint(area, [&](QPainter& q) { q.fillRect(area, brush); });
        return;
    }
    // The band between the end lines (opened where it extends), just large enough for the area.
    const double far = std::hypot(area.width(), area.height()) +
                       std::hypot(area.center().x() - from.x(), area.center().y() - from.y()) + len;
    const QPointF a = extendStart ? from - u * far : from;
    const QPointF b = extendEnd ? to + u * far : to;
    QPainterPath band;
    band.moveTo(a + n * far);
    band.lineTo(b + n * far);
    band.lineTo(b - n * far);
    band.lineTo(a - n * far);
    band.closeSubpath();
    QPainterPath visible;
    visible.addRect(area);
    const QPainterPath shape = band.intersected(visible);
    paint(shape.boundingRect(), [&](QPainter& q) { q.fillPath(shape, brush); });
}

void Canvas::radialGradient(const std::vector<Stop>& stops, QPointF c0, double r0, QPointF c1,
                            double r1, bool extendStart, bool extendEnd) {
    const QRectF view = p_.transform().inverted().mapRect(QRectF(img_.rect()));
    const QRectF area = p_.hasClipping() ? p_.clipBoundingRect().intersected(view) : view;
    if (area.isEmpty()) return;
    QPainterPath region;
    // An extended end colours everything outside the outer circle, so the region is the whole
    // area; otherwise it stops at that circle. The inner circle is cut out next unless the start
    // extends.
    if (extendEnd)
        region.addRect(area);
    else
        region.addEllipse(c1, r1, r1);
    if (!extendStart && r0 > 0) {
        QPainterPath inner;
        inner.addEllipse(c0, r0, r0);
        region = region.subtracted(inner);
    }
    // Qt takes the outer circle first and the focal one second: the first stop lies on the circle
    // of c0 and r0, the last on that of c1 and r1.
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

namespace {

// Widths of three box blurs whose succession approximates a Gaussian of this sigma.
std::array<int, 3> boxesFor(double sigma) {
    // Widths are odd so that a box has a middle pixel, and two neighbouring odd widths are mixed
    // to come near the wanted variance. Sigma 6 gives an ideal of 12.04, so 11 and 13; m comes to
    // 1.5, rounded to 2, and the boxes are 11, 11 and 13.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal =
        (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[size_t(i)] = i < m ? wl : wu;
    return sizes;
}

// One box pass along a line of n samples (stride apart), edges repeated.
void boxLine(const float* in, float* out, int n, int stride, int r) {
    const float scale = 1.0f / float(2 * r + 1);
    // A running sum makes the cost independent of the radius. The first window has r + 1 samples
    // at or before the start, all taken as in[0]. With r = 1, samples 3, 6, 9 give sums 12, 18, 24
    // and results 4, 6, 8. The output must be another buffer, because samples already passed are
    // read again when they drop out.
    float acc = float(r + 1) * in[0];
    for (int i = 1; i <= r; ++i) acc += in[size_t(std::min(i, n - 1)) * stride];
    for (int i = 0; i < n; ++i) {
        out[size_t(i) * stride] = acc * scale;
        const int add = std::min(i + r + 1, n - 1), drop = std::max(i - r, 0);
        acc += in[size_t(add) * stride] - in[size_t(drop) * stride];
    }
}

} // namespace

QImage gaussianBlur(const QImage& srcIn, double sigma) {
    // Averaging premultiplied colours weighs each pixel by its alpha, so the hidden colour of
    // transparent pixels does not bleed into the edges.
    QImage src = srcIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || src.isNull()) return src;
    const int w = src.width(), h = src.height();
    // Planar float channels, blurred in place through a scratch line.
    std::vector<float> ch[4];
    for (auto& c : ch) c.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            ch[0][i] = float(qRed(row[x]));
            ch[1][i] = float(qGreen(row[x]));
            ch[2][i] = float(qBlue(row[x]));
            ch[3][i] = float(qAlpha(row[x]));
        }
    }
    std::vector<float> line(static_cast<size_t>(w));
    std::vector<float> tmp(static_cast<size_t>(w) * h);
    std::vector<float> acc(static_cast<size_t>(w));
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        // A box one pixel wide averages nothing; a small sigma can yield such boxes.
        if (r <= 0) continue;
        const float scale = 1.0f / float(2 * r + 1);
        for (auto& c : ch) {
            for (int y = 0; y < h; ++y) {
                float* row = &c[size_t(y) * w];
                boxLine(row, line.data(), w, 1, r);
                std::copy(line.begin(), line.end(), row);
            }
            // Down the columns, a whole row at a time.
            auto rowAt = [&](int y) { return &c[size_t(std::clamp(y, 0, h - 1)) * w]; };
            // One running sum per column, moved down row by row, so memory is read in sequence
            // instead of jumping a row for each sample.
            for (int x = 0; x < w; ++x) acc[size_t(x)] = float(r + 1) * rowAt(0)[x];
            for (int i = 1; i <= r; ++i) {
                const float* add = rowAt(i);
                for (int x = 0; x < w; ++x) acc[size_t(x)] += add[x];
            }
            for (int y = 0; y < h; ++y) {
                float* out = &tmp[size_t(y) * w];
                const float* add = rowAt(y + r + 1);
                const float* drop = rowAt(y - r);
                for (int x = 0; x < w; ++x) {
                    out[x] = acc[size_t(x)] * scale;
                    acc[size_t(x)] += add[x] - drop[x];
                }
            }
            // The finished rows become the channel, and its old storage serves as the scratch for
            // the next one; both have the same size, so nothing is allocated.
            c.swap(tmp);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            auto q = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = q(ch[3][i]);
            // A premultiplied colour may not exceed its alpha, which separate rounding of the
            // channels could cause, so each is capped.
            row[x] = qRgba(std::min(q(ch[0][i]), a), std::min(q(ch[1][i]), a),
                           std::min(q(ch[2][i]), a), a);
        }
    }
    return out;
}

std::optional<QImage> decodePNG(const std::string& path) {
    QImage img;
    if (!img.load(QString::fromStdString(path), "PNG")) return std::nullopt;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<std::string> encodePNG(const QImage& img, const std::string& path) {
    QByteArray png;
    QBuffer buf(&png);
    // Encoding goes to memory first: an image that cannot be encoded returns here, before opening
    // with O_TRUNC would empty an existing file. The result is an error text, or nothing on
    // success.
    if (img.isNull() || !buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG") || png.isEmpty())
        return std::string("no image data");
    const PosixFile::Fd fd = PosixFile::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd || !PosixFile::writeAll(fd.get(), png.constData(), size_t(png.size())))
        return std::string(std::strerror(errno));
    return std::nullopt;
}

} // namespace gfx
