#pragma once
// The product's pictures as PNG files, drawn by the same code as the views: the
// application icon, the mark on light and dark, favicons, a contact sheet and the symbolic
// icon (an SVG; all for --export-brand), one picture of the eyes character per mood (for
// --export-eyes), and the tray's template image. Exports stop at the first failure and
// throw PlatformError; files written before it stay, and files of the same name are
// replaced.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "design/eyes/EyeRig.h"

namespace velmo::BrandImages {

// One exported picture of the eyes.
struct EyePicture {
    const char* name;  // the file is "eyes-<name>.png"
    EyeMood mood;
    bool remote;
    EyeTint tint;
};
inline constexpr std::array<EyePicture, 10> eyePictures{{
    {"asleep", EyeMood::asleep, false, EyeTint::warm},
    {"starting", EyeMood::starting, false, EyeTint::warm},
    {"listening", EyeMood::listening, false, EyeTint::warm},
    {"listening-remote", EyeMood::listening, true, EyeTint::warm},
    {"heard", EyeMood::heard, false, EyeTint::warm},
    {"thinking", EyeMood::thinking, false, EyeTint::warm},
    {"happy", EyeMood::happy, false, EyeTint::warm},
    {"unsure", EyeMood::unsure, false, EyeTint::warm},
    {"paused", EyeMood::paused, false, EyeTint::warm},
    {"failed", EyeMood::failed, false, EyeTint::error},
}};
inline constexpr std::array<int, 3> faviconSizes{16, 32, 48};
// The application icon at the sizes of the desktop's icon theme (hicolor), besides 1024.
inline constexpr std::array<int, 8> appIconSizes{16, 24, 32, 48, 64, 128, 256, 512};

// The error of a picture that could not be drawn or encoded.
inline constexpr int fileWriteUnknownError = 512;

void exportBrand(const QString& folder);
void exportEyes(const QString& folder);

// The application's icon: the mark on its light tile, `side` pixels square.
QImage appIcon(double side);

// The tray's image: the template mark of `pointHeight` (1.5 × as wide), eyes cut out, in
// `color` (a template is black; a tray that does not tint asks for its own colour).
QImage menuBarTemplate(double pointHeight, double devicePixelRatio = 1, const QColor& color = Qt::black);

// The symbolic icon: the template mark as an SVG of 16 × 16, the mark as wide as the
// square, in one colour (#2e3436) that a panel replaces with its own. The export writes
// it as "AppIcon-symbolic.svg" beside the pictures.
QByteArray symbolicIcon();
inline constexpr const char* symbolicIconFile = "AppIcon-symbolic.svg";

// The pictures themselves, for the exports, the gallery and tests.
struct BrandFile {
    QString name;
    std::function<QImage()> render;
};
std::vector<BrandFile> brandFiles();
// A fresh rig of the picture's mood after 180 steps of 1/60 s (three seconds).
EyeChannels settledChannels(const EyePicture& picture);
QImage eyesPicture(const EyePicture& picture);

}  // namespace velmo::BrandImages
