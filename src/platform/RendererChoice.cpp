/*
 * Picks Qt Quick's renderer in choose(), which fills a Facts value, passes it to decide(), hands
 * the result to QQuickWindow and logs one line. hasGraphicsDevice() and probeGLRenderer() do the
 * looking at the system, while needsGLRenderer(), decide(), drawnByProcessor() and logLine() work
 * on their arguments alone. needsGLRenderer() and decide() test the same three facts, so a change
 * to those conditions in one has to be matched in the other.
 */
#include "platform/RendererChoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "platform/Log.h"

namespace velmo {

bool RendererChoice::needsGLRenderer(const Facts& facts) {
    // True exactly where decide() gets past its first three returns. Were this false there,
    // glRenderer would stay nullopt and decide() would choose software as if no context could be
    // made.
    return facts.quickBackend.isEmpty() && facts.rhiBackend.isEmpty() && facts.graphicsDevice;
}

RendererChoice::Decision RendererChoice::decide(const Facts& facts) {
    // The order of the tests is their precedence: with both variables set, QT_QUICK_BACKEND gives
    // the reason. A variable set to an empty text counts as unset.
    if (!facts.quickBackend.isEmpty())
        return {Renderer::asUserSet, QStringLiteral("QT_QUICK_BACKEND=") + facts.quickBackend};
    if (!facts.rhiBackend.isEmpty())
        return {Renderer::asUserSet, QStringLiteral("QSG_RHI_BACKEND=") + facts.rhiBackend};
    // Without a device Mesa draws GL with llvmpipe: no need to make a context to know.
    if (!facts.graphicsDevice)
        return {Renderer::software, QStringLiteral("no graphics device")};
    // Qt Quick could not draw with a GL that gives no context at all.
    if (!facts.glRenderer || facts.glRenderer->trimmed().isEmpty())
        return {Renderer::software, QStringLiteral("no GL context could be made")};
    // A device is there, but the display's GL does not use it (a remote or virtual
    // display, a driver Mesa cannot load, LIBGL_ALWAYS_SOFTWARE).
    if (drawnByProcessor(*facts.glRenderer))
        return {Renderer::software, QStringLiteral("GL is drawn by the processor: ") + *facts.glRenderer};
    return {Renderer::openGL, QStringLiteral("GL renderer: ") + *facts.glRenderer};
}

bool RendererChoice::drawnByProcessor(const QString& glRenderer) {
    // Lower-cased because the words below are: "Software Rasterizer" matches the third of them,
    // and "llvmpipe (LLVM 15.0.6, 256 bits)" the first, since a match anywhere in the name is
    // enough.
    const QString name = glRenderer.toLower();
    for (const char* word : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

QString RendererChoice::logLine(const Decision& decision) {
    QString name;
    switch (decision.renderer) {
    case Renderer::asUserSet:
        name = QStringLiteral("as the user set it");
        break;
    case Renderer::software:
        name = QStringLiteral("software");
        break;
    case Renderer::openGL:
        name = QStringLiteral("OpenGL");
        break;
    }
    return QStringLiteral("renderer: %1 (%2)").arg(name, decision.reason);
}

// QDir::System is needed to list device nodes, which QDir::Files alone leaves out. A missing dri
// folder gives an empty list, so the second test then decides.
bool RendererChoice::hasGraphicsDevice(const QString& devices) {
    const QDir dir(devices);
    // NVIDIA's own driver draws through /dev/nvidia* even where its DRM module (and with
    // it the render node) is not loaded.
    return !QDir(dir.filePath(QStringLiteral("dri"))).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty() ||
           QFileInfo::exists(dir.filePath(QStringLiteral("nvidiactl")));
}

std::optional<QString> RendererChoice::probeGLRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, as a context can be made current only
    // on a surface compatible with it.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    // GL answers only while the context is current, and the text belongs to GL, so it is copied
    // into a QString before doneCurrent().
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    if (renderer.isEmpty())
        return std::nullopt;
    return renderer;
}

RendererChoice::Decision RendererChoice::choose() {
    Facts facts;
    facts.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    facts.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    facts.graphicsDevice = hasGraphicsDevice();
    // -1 means GL was not asked, which keeps a probe that took 0 ms in the log line.
    qint64 asked = -1;
    if (needsGLRenderer(facts)) {
        QElapsedTimer timer;
        timer.start();
        facts.glRenderer = probeGLRenderer();
        asked = timer.elapsed();
    }
    Decision decision = decide(facts);
    // asUserSet matches neither branch, so no graphics API is set and Qt follows the variable
    // itself.
    if (decision.renderer == Renderer::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (decision.renderer == Renderer::openGL)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QString line = logLine(decision);
    if (asked >= 0)
        line += QStringLiteral(", GL asked in %1 ms").arg(asked);
    Log::info(line);
    return decision;
}

}  // namespace velmo
