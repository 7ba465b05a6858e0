// velmo-gallery: lists the scenes, shows one in a window, or renders one to a PNG.
//
//   velmo-gallery --list
//   velmo-gallery --scene NAME [--size WxH]                 a window to look at
//   velmo-gallery --scene NAME --grab out.png [--size WxH]  offscreen, writes the picture
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "Scene.h"
#include "SceneContext.h"
#include "design/DesignTypes.h"

using namespace velmo;
using namespace velmo::gallery;

namespace {

bool hasArgument(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool grab = hasArgument(argc, argv, "--grab");
    // Only a window to look at needs a screen. A grab is drawn by the software renderer,
    // which draws the same on every machine.
    const bool window = hasArgument(argc, argv, "--scene") && !grab;
    if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (grab)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmo-gallery"));
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    QApplication::setFont(font);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows Velmo's views in their states."));
    parser.addHelpOption();
    QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the scene names."));
    QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("The scene to show."), QStringLiteral("NAME"));
    QCommandLineOption grabTo(QStringLiteral("grab"), QStringLiteral("Render offscreen and write a PNG."), QStringLiteral("FILE"));
    QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The size, WxH."), QStringLiteral("WxH"));
    parser.addOptions({list, scene, grabTo, size});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.isSet(list)) {
        for (const Scene& s : scenes())
            out << s.name << '\n';
        return 0;
    }
    if (!parser.isSet(scene)) {
        err << "velmo-gallery: give --list or --scene NAME\n";
        return 2;
    }
    const QString name = parser.value(scene);
    const auto it = std::find_if(scenes().begin(), scenes().end(), [&](const Scene& s) { return s.name == name; });
    if (it == scenes().end()) {
        err << "velmo-gallery: no scene \"" << name << "\" (see --list)\n";
        return 2;
    }
    QSize viewSize = it->size.isValid() ? it->size : QSize(400, 300);
    if (parser.isSet(size)) {
        const auto m = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(size));
        if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0) {
            err << "velmo-gallery: --size takes WxH, for example 640x480\n";
            return 2;
        }
        viewSize = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }

    registerDesignTypes();
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    SceneContext context(view.engine());
    if (it->setUp)
        it->setUp(context);
    QQmlComponent component(view.engine(), it->qml);
    if (component.isError()) {
        err << component.errorString();
        return 1;
    }
    QObject* root = component.createWithInitialProperties(context.properties());
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) {
        err << "velmo-gallery: " << it->qml.toString() << " did not make an item\n" << component.errorString();
        return 1;
    }
    view.setContent(it->qml, &component, root);
    view.resize(viewSize);
    view.setTitle(QStringLiteral("velmo-gallery: ") + name);
    view.show();
    context.runAfterShow(item);

    if (!parser.isSet(grabTo))
        return app.exec();

    settle(150);
    const QImage image = view.grabWindow();
    if (image.isNull() || !image.save(parser.value(grabTo), "PNG")) {
        err << "velmo-gallery: could not write " << parser.value(grabTo) << '\n';
        return 1;
    }
    return 0;
}
