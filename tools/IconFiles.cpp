// Writes the program's icon as the desktop's icon files: PNGs for the
// hicolor theme's fixed sizes and one SVG, all drawn by PaintTrawletIcon so
// that the menu shows the icon the window shows. The files are kept in
// data/icons; run `cmake --build BUILD --target icon_files` after changing
// the drawing.
//
//   icon_files OUTPUT_DIRECTORY

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

#include "app/TrawletIcon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: icon_files OUTPUT_DIRECTORY\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        trawlet::PaintTrawletIcon(painter, size);
        painter.end();
        if (!image.save(QStringLiteral("%1/trawlet-%2.png").arg(out).arg(size))) {
            std::fprintf(stderr, "icon_files: cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    constexpr int kSvgSize = 256;
    QSvgGenerator svg;
    svg.setFileName(out + QStringLiteral("/trawlet.svg"));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Trawlet"));
    svg.setDescription(QStringLiteral("The Trawlet icon: a net with a packet caught in it"));
    QPainter painter(&svg);
    trawlet::PaintTrawletIcon(painter, kSvgSize);
    return painter.end() ? 0 : 1;
}
