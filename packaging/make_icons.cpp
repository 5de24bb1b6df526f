// Draws the application's icons from the tray's own tank, part full so that it reads as a
// gauge rather than a dot: PNGs for the hicolor sizes and
// a scalable SVG, into OUT/hicolor/<size>/apps/<id>.{png,svg}. Run by the build.
#include "core/system/AppId.hpp"
#include "gfx/StatusIcon.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {
constexpr double kLevel = 0.62;
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_icons OUT\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]) + "/hicolor";
    const QString name = QString::fromLatin1(AppId::kId);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        QDir().mkpath(dir);
        const QImage icon = gfx::statusIcon(kLevel, size / 16.0);
        if (icon.width() != size || !icon.save(dir + "/" + name + ".png")) {
            std::fprintf(stderr, "make_icons: cannot write the %d px icon\n", size);
            return 1;
        }
    }
    const QString dir = out + "/scalable/apps";
    QDir().mkpath(dir);
    QSvgGenerator svg;
    svg.setFileName(dir + "/" + name + ".svg");
    svg.setSize(QSize(16, 16));
    svg.setViewBox(QRectF(0, 0, 16, 16));
    svg.setTitle(QStringLiteral("Dramwell"));
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    gfx::drawStatusIcon(p, kLevel, 0, 0, 16);
    return p.end() ? 0 : 1;
}
