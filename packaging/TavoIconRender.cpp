// Renders the program's icon into the hicolor layout (<folder>/<n>x<n>/apps/tavo.png) for the desktop
// entry, so that the installed icons are the very drawing the windows show. Run by the build only.

#include "ui/UTavoIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace {

// A font that failed to load, or a painter that drew nothing, would still give a valid PNG: refuse to
// install such an icon rather than ship a blank square.
bool LooksDrawn(const QImage& image, QString& why)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int light = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) == 255)
                ++opaque;
            if (qAlpha(p) == 255 && qRed(p) > 0xb0 && qGreen(p) > 0xb0 && qBlue(p) > 0xb0)
                ++light;
        }
    }
    const int area = argb.width() * argb.height();
    if (opaque < area / 2) {
        why = QStringLiteral("the screen is missing (%1 of %2 pixels opaque)").arg(opaque).arg(area);
        return false;
    }
    if (light == 0) {
        why = QStringLiteral("the letter is missing (no font?)");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("Usage: tavo-icon-render <folder> <size>...\n", stderr);
        return 2;
    }
    const QDir root(args.at(0));
    for (const QString& sizeText : args.mid(1)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 16 || size > 1024) {
            std::fprintf(stderr, "tavo-icon-render: bad size \"%s\"\n", qPrintable(sizeText));
            return 2;
        }
        const QImage image = DrawTavoIcon(size);
        QString why;
        if (!LooksDrawn(image, why)) {
            std::fprintf(stderr, "tavo-icon-render: %dx%d: %s\n", size, size, qPrintable(why));
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = root.filePath(folder + QStringLiteral("/tavo.png"));
        if (!root.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "tavo-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
