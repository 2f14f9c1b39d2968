// Renders the app icon's SVG to the PNG sizes of the icon theme, at build time:
//   quillon_render_icons <svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/quillon.png for each size.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Must come before the application object, whose constructor picks the platform plugin;
    // offscreen lets it run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Program name, SVG, folder and at least one size make four.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: quillon_render_icons <svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (const QString &sizeText : arguments.mid(3)) {
        // Text that is no number gives 0 and so a null image, which save() refuses: the run ends
        // there with status 1, keeping the icons already written.
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized pixels, and the SVG is blended over them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString folder =
            QDir(arguments.at(2)).filePath(QStringLiteral("%1x%1/apps").arg(size));
        QDir().mkpath(folder);
        if (!image.save(QDir(folder).filePath(QStringLiteral("quillon.png")))) {
            std::fprintf(stderr, "cannot write the %d px icon\n", size);
            return 1;
        }
    }
    return 0;
}
