// mkicons OUTDIR SIZE...: renders the program's icon (paintProgramIcon) as
// OUTDIR/SIZExSIZE/apps/io.github.quarrow.Quarrow.png for each size, the
// layout of a hicolor icon theme. Needs a Qt platform, e.g.
// QT_QPA_PLATFORM=offscreen. Exits 1 on a wrong size or a file not written.

#include "programicon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: mkicons OUTDIR SIZE...\n", stderr);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "mkicons: not a size: %s\n", argv[i]);
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            quarrow::paintProgramIcon(painter, size);
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString file = folder + QStringLiteral("/io.github.quarrow.Quarrow.png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "mkicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
