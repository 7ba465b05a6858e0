// velmo-gallery: lists the scenes, shows one in a window, or renders scenes to PNGs.
//
//   velmo-gallery --list
//   velmo-gallery --scene NAME [--size WxH]                 a window to look at
//   velmo-gallery --scene NAME --grab out.png [--size WxH]  offscreen, writes the picture
//   velmo-gallery --grab-all DIR [--jobs N] [NAME...]       every scene (or those named)
//                                                           to DIR/<layer>_<name>.png
//
// A grab waits until its scene is in its state (see SceneReadiness), at most 20 s, and
// fails, naming the scene, when it never gets there or when QML warned meanwhile.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "AnimationWatch.h"
#include "QmlWarningCatcher.h"
#include "Scene.h"
#include "SceneContext.h"
#include "SceneReadiness.h"
#include "design/DesignTypes.h"

using namespace velmo;
using namespace velmo::gallery;

namespace {

constexpr int readyDeadlineMs = 20'000;
// A scene's process that has not ended by then (a set-up that hangs) is stopped.
constexpr unsigned sceneProcessLimitS = 180;

bool hasArgument(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// The scenes that show how a grab fails are grabbed by name only.
bool listed(const Scene& scene) { return !scene.name.startsWith(QLatin1String("selftest/")); }

const Scene* findScene(const QString& name) {
    const auto it = std::find_if(scenes().begin(), scenes().end(), [&](const Scene& s) { return s.name == name; });
    return it == scenes().end() ? nullptr : &*it;
}

// Only a window to look at needs a screen. A grab is drawn by the software renderer,
// which draws the same on every machine.
void prepareApplication(bool window) {
    if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!window)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("velmo-gallery"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK KR")));
}

// Shows `scene` at `size`: in a window until it is closed, or, given `png`, offscreen
// until the scene is ready, then writes its picture there.
int show(const Scene& scene, QSize size, const std::optional<QString>& png) {
    QTextStream err(stderr);
    const QString name = QStringLiteral("velmo-gallery: ") + scene.name + QStringLiteral(": ");
    QmlWarningCatcher warnings;
    const std::unique_ptr<AnimationWatch> animations = png ? std::make_unique<AnimationWatch>() : nullptr;
    registerDesignTypes();
    // The view goes before the context: the objects the set-up made outlive the QML
    // bound to them.
    QQmlEngine engine;
    warnings.watch(&engine);
    SceneContext context(&engine);
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    if (scene.setUp)
        scene.setUp(context);
    QQmlComponent component(&engine, scene.qml);
    if (component.isError()) {
        err << name << component.errorString();
        return 1;
    }
    QObject* root = component.createWithInitialProperties(context.properties());
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) {
        err << name << scene.qml.toString() << " did not make an item\n" << component.errorString();
        return 1;
    }
    view.setContent(scene.qml, &component, root);
    view.resize(size);
    view.setTitle(QStringLiteral("velmo-gallery: ") + scene.name);
    SceneReadiness readiness(&view, scene.qml, context.readyConditions(), animations.get());
    view.show();
    context.runAfterShow(item);

    if (!png)
        return QApplication::exec();

    const QString waiting = readiness.wait(readyDeadlineMs);
    int code = 0;
    if (!waiting.isEmpty()) {
        err << name << "not ready after " << readyDeadlineMs / 1000 << " s: " << waiting << '\n';
        code = 1;
    } else if (!warnings.caught().isEmpty()) {
        err << name << "QML warned:\n";
        for (const QString& warning : warnings.caught())
            err << "  " << warning << '\n';
        code = 1;
    }
    // Written in any case, to show what a failed scene looked like.
    const QImage image = view.grabWindow();
    if (image.isNull() || !image.save(*png, "PNG")) {
        err << name << "could not write " << *png << '\n';
        code = 1;
    }
    return code;
}

// Each scene in a process of its own (scenes set process-wide things: the environment,
// shared stores, reduced motion), forked from this one so that the libraries are loaded
// once; `jobs` of them at a time.
int grabAll(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    QCommandLineOption grabAllTo(QStringLiteral("grab-all"), QStringLiteral("Grab every scene into DIR."),
                                 QStringLiteral("DIR"));
    QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Scenes grabbed at once."), QStringLiteral("N"),
                                  QStringLiteral("2"));
    parser.addOptions({grabAllTo, jobsOption});
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("Only these scenes."), QStringLiteral("[NAME...]"));
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        err << "velmo-gallery: " << parser.errorText() << '\n';
        return 2;
    }
    bool jobsOk = false;
    const int jobs = parser.value(jobsOption).toInt(&jobsOk);
    const QString dir = parser.value(grabAllTo);
    if (!jobsOk || jobs < 1 || !QDir().mkpath(dir)) {
        err << "velmo-gallery: --grab-all takes a folder it can write, --jobs a number from 1\n";
        return 2;
    }
    std::vector<const Scene*> wanted;
    for (const QString& name : parser.positionalArguments()) {
        const Scene* scene = findScene(name);
        if (!scene) {
            err << "velmo-gallery: no scene \"" << name << "\" (see --list)\n";
            return 2;
        }
        wanted.push_back(scene);
    }
    if (parser.positionalArguments().isEmpty())
        for (const Scene& scene : scenes())
            if (listed(scene))
                wanted.push_back(&scene);
    err.flush();

    std::map<pid_t, const Scene*> running;
    QStringList failed;
    std::size_t next = 0;
    while (next < wanted.size() || !running.empty()) {
        while (running.size() < std::size_t(jobs) && next < wanted.size()) {
            const Scene* scene = wanted[next++];
            const QString png = QDir(dir).filePath(QString(scene->name).replace(QLatin1Char('/'), QLatin1Char('_')) +
                                                   QStringLiteral(".png"));
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(sceneProcessLimitS);
                prepareApplication(false);
                int code = 1;
                {
                    QApplication app(argc, argv);
                    setUpApplication();
                    code = show(*scene, scene->size.isValid() ? scene->size : QSize(400, 300), png);
                }
                std::fflush(nullptr);
                _exit(code);
            }
            if (pid < 0) {
                failed << scene->name + QStringLiteral(" (could not start)");
                continue;
            }
            running[pid] = scene;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        const auto it = running.find(pid);
        if (it == running.end())
            continue;
        if (WIFSIGNALED(status))
            failed << it->second->name +
                          (WTERMSIG(status) == SIGALRM ? QStringLiteral(" (did not end)")
                                                       : QStringLiteral(" (signal %1)").arg(WTERMSIG(status)));
        else if (WEXITSTATUS(status) != 0)
            failed << it->second->name;
        running.erase(it);
    }
    if (!failed.isEmpty()) {
        err << "velmo-gallery: " << failed.size() << " of " << wanted.size() << " scenes failed:\n";
        for (const QString& name : failed)
            err << "  " << name << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (hasArgument(argc, argv, "--grab-all"))
        return grabAll(argc, argv);
    const bool grab = hasArgument(argc, argv, "--grab");
    prepareApplication(hasArgument(argc, argv, "--scene") && !grab);
    QApplication app(argc, argv);
    setUpApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows Velmo's views in their states."));
    parser.addHelpOption();
    QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the scene names."));
    QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("The scene to show."), QStringLiteral("NAME"));
    QCommandLineOption grabTo(QStringLiteral("grab"), QStringLiteral("Render offscreen and write a PNG."), QStringLiteral("FILE"));
    QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The size, WxH."), QStringLiteral("WxH"));
    QCommandLineOption grabAllTo(QStringLiteral("grab-all"), QStringLiteral("Grab every scene (or those named) into DIR."),
                                 QStringLiteral("DIR"));
    QCommandLineOption jobs(QStringLiteral("jobs"), QStringLiteral("With --grab-all: scenes grabbed at once (2)."),
                            QStringLiteral("N"));
    parser.addOptions({list, scene, grabTo, size, grabAllTo, jobs});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.isSet(list)) {
        for (const Scene& s : scenes())
            if (listed(s))
                out << s.name << '\n';
        return 0;
    }
    if (!parser.isSet(scene)) {
        err << "velmo-gallery: give --list, --scene NAME or --grab-all DIR\n";
        return 2;
    }
    const QString name = parser.value(scene);
    const Scene* shown = findScene(name);
    if (!shown) {
        err << "velmo-gallery: no scene \"" << name << "\" (see --list)\n";
        return 2;
    }
    QSize viewSize = shown->size.isValid() ? shown->size : QSize(400, 300);
    if (parser.isSet(size)) {
        const auto m = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(size));
        if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0) {
            err << "velmo-gallery: --size takes WxH, for example 640x480\n";
            return 2;
        }
        viewSize = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    err.flush();
    return show(*shown, viewSize, parser.isSet(grabTo) ? std::optional(parser.value(grabTo)) : std::nullopt);
}
