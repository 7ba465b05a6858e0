#pragma once
// Running the built gallery: its scene list, and scenes grabbed to PNGs in one run, each of
// which must reach its state (the gallery fails a scene that never does, or whose QML
// warned) and show something (more than a handful of colours, counted over every pixel so
// that a small control such as a 7-point dot counts).
#include <QDir>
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

// The picture a grab of `name` writes into `folder`.
inline QString scenePicture(const QString& folder, const QString& name) {
    return QDir(folder).filePath(QString(name).replace('/', '_') + QStringLiteral(".png"));
}

// Empty when every scene of `names` grabbed, two at a time, to a picture with content
// inside `folder`; else what went wrong, scene by scene.
inline QString grabScenes(const QStringList& names, const QString& folder) {
    QProcess grab;
    grab.start(galleryProgram(), QStringList{QStringLiteral("--grab-all"), folder, QStringLiteral("--jobs"),
                                             QStringLiteral("2")} + names);
    // Each scene has 20 s to reach its state; a fault, not the load, reaches this.
    if (!grab.waitForFinished(int(30'000 + 30'000 * names.size())))
        return QStringLiteral("the gallery did not end");
    QString problems;
    if (grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0)
        problems = QString::fromUtf8(grab.readAllStandardError());
    for (const QString& name : names) {
        const QImage image(scenePicture(folder, name));
        if (image.isNull()) {
            problems += name + QStringLiteral(": no picture\n");
            continue;
        }
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        if (colours.size() <= 5)
            problems += name + QStringLiteral(": blank\n");
    }
    return problems;
}

}  // namespace velmo::test
