#pragma once
// Running the built gallery: its scene list, and one scene grabbed to a PNG that must show
// something (more than a handful of colours).
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmo::test {

inline QString galleryProgram() { return QStringLiteral(VELMO_BIN_DIR "/velmo-gallery"); }

inline QStringList galleryScenes() {
    QProcess list;
    list.start(galleryProgram(), {QStringLiteral("--list")});
    list.waitForFinished(60'000);
    return QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Empty when `name` grabbed to a picture with content inside `folder`; else what went wrong.
inline QString grabScene(const QString& name, const QString& folder) {
    const QString png = folder + QLatin1Char('/') + QString(name).replace('/', '_') + QStringLiteral(".png");
    QProcess grab;
    grab.start(galleryProgram(), {QStringLiteral("--scene"), name, QStringLiteral("--grab"), png});
    if (!grab.waitForFinished(60'000) || grab.exitCode() != 0)
        return name + QStringLiteral(": ") + QString::fromUtf8(grab.readAllStandardError());
    const QImage image(png);
    if (image.isNull())
        return name + QStringLiteral(": no picture");
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() > 5 ? QString() : name + QStringLiteral(": blank");
}

}  // namespace velmo::test
