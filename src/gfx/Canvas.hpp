#pragma once

#include "core/gauge/Color.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace gfx {

inline QColor toQ(const Color& c) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

enum class FillRule { NonZero, EvenOdd };
enum class Blend { Normal, PlusLighter };
enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

struct Stop {
    double location;
    Color color;
};

// Paths in design units.
namespace paths {
QPainterPath roundedRect(const QRectF& r, double radius); // circular corners
QPainterPath ellipse(const QRectF& r);
// An arc of a circle from one angle to another (radians); counter-clockwise runs by
// increasing angle in y-down space, as the platform's arcs did.
QPainterPath arc(double cx, double cy, double r, double start, double end, bool clockwise);
QPainterPath line(double x0, double y0, double x1, double y1);
// The outline of a path's stroke, to fill or clip with.
QPainterPath strokeOutline(const QPainterPath& p, double width, Cap cap = Cap::Butt,
                           Join join = Join::Miter);
} // namespace paths

// A drawing context on an image, in design units with y down; `pixelsPerUnit` is the image's
// density. Shadows, once set, apply to every drawing operation until the state is restored;
// their offset and blur are in design units of the untransformed context.
class Canvas {
public:
    Canvas(QImage& target, double pixelsPerUnit);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void save();
    void restore();

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);

    void setFill(const Color& c) { st_.fill = c; }
    void setStroke(const Color& c) { st_.stroke = c; }
    void setLineWidth(double w) { st_.lineWidth = w; }
    void setLineCap(Cap c) { st_.cap = c; }
    void setLineJoin(Join j) { st_.join = j; }
    void setAlpha(double a);
    void setBlend(Blend b);
    void setAntialias(bool on);
    void setShadow(double dx, double dy, double blur, const Color& c);

    void fillRect(const QRectF& r);
    void fill(const QPainterPath& p, FillRule rule = FillRule::NonZero);
    void stroke(const QPainterPath& p);
    void clip(const QPainterPath& p); // intersects until restore
    void clipRect(const QRectF& r);
    // The same clip as a set of whole device pixels: exact when anti-aliasing is off, and much
    // cheaper for thousands of small fills.
    void clipPixels(const QPainterPath& p);

    // Fill the whole clip. Without extension nothing is painted beyond that end.
    void linearGradient(const std::vector<Stop>& stops, QPointF from, QPointF to,
                        bool extendStart = false, bool extendEnd = false);
    void radialGradient(const std::vector<Stop>& stops, QPointF c0, double r0, QPointF c1,
                        double r1, bool extendStart = false, bool extendEnd = false);

    void drawImage(const QImage& img, const QRectF& dest);

    QPainter& painter() { return p_; }
    QImage& image() { return img_; }
    double pixelsPerUnit() const { return ppu_; }

private:
    struct Shadow {
        double dx, dy, blur;
        Color color;
    };
    struct State {
        Color fill{0, 0, 0, 1}, stroke{0, 0, 0, 1};
        double lineWidth = 1;
        Cap cap = Cap::Butt;
        Join join = Join::Miter;
        std::optional<Shadow> shadow;
    };
    template <class Draw> void paint(const QRectF& deviceBounds, Draw draw);
    QPen pen() const;

    QImage& img_;
    double ppu_;
    QPainter p_;
    State st_;
    std::vector<State> saved_;
};

// Gaussian blur of the given standard deviation in pixels; pixels beyond the edge repeat the
// edge, and the result keeps the image's size.
QImage gaussianBlur(const QImage& src, double sigma);

// PNG files and bytes.
std::optional<QImage> decodePNG(const std::string& path);
// Writes the image as PNG, replacing the file; why not, when it could not be written.
std::optional<std::string> encodePNG(const QImage& img, const std::string& path);

} // namespace gfx
