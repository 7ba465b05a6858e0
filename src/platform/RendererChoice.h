#pragma once
// Which renderer Qt Quick draws with, chosen once at start before any window exists.
// Where the OpenGL Qt would use is drawn by the processor (Mesa's llvmpipe or softpipe, or
// no graphics device at all, where Mesa falls back to llvmpipe), Qt's software renderer
// draws the same views with a fraction of the processor and memory: it is chosen there.
// With a real graphics device OpenGL stays. A renderer the user names (QT_QUICK_BACKEND,
// or an RHI backend in QSG_RHI_BACKEND) is left as it is.
//
// The rules (`decide`) are pure; `choose` gathers what they need from the system, asking
// GL for its renderer's name only where a graphics device is there and nothing else
// settles it, and applies the result.
#include <QString>
#include <optional>

namespace velmo {

class RendererChoice {
public:
    enum class Renderer {
        asUserSet,  // the user's variable decides; Qt is left alone
        software,
        openGL,
    };

    struct Facts {
        QString quickBackend;  // QT_QUICK_BACKEND ("" when unset)
        QString rhiBackend;    // QSG_RHI_BACKEND ("" when unset)
        // A graphics device: a DRM render node (/dev/dri/renderD*) or NVIDIA's own device.
        bool graphicsDevice = false;
        // The GL_RENDERER string of the GL Qt would use, asked for where `needsGLRenderer`
        // says so; nullopt there means no GL context could be made.
        std::optional<QString> glRenderer;
    };

    struct Decision {
        Renderer renderer = Renderer::asUserSet;
        QString reason;  // English, for the log
    };

    // Whether `decide` needs the GL renderer's name: only with a graphics device and no
    // renderer named by the user.
    static bool needsGLRenderer(const Facts& facts);
    static Decision decide(const Facts& facts);
    // Mesa's renderers that draw on the processor ("llvmpipe (LLVM 15.0.6, 256 bits)",
    // "softpipe", "Software Rasterizer", "swrast").
    static bool drawnByProcessor(const QString& glRenderer);
    // The log line of a decision: "renderer: software (no graphics device)".
    static QString logLine(const Decision& decision);

    // What the system says: a render node or NVIDIA device under `devices` ("/dev").
    static bool hasGraphicsDevice(const QString& devices = QStringLiteral("/dev"));
    // GL_RENDERER of a small offscreen GL context on the running platform (a
    // QGuiApplication must exist); nullopt when none could be made.
    static std::optional<QString> probeGLRenderer();

    // Gathers the facts from the environment and the system, decides, sets Qt Quick's
    // graphics API when the decision is ours, logs it once and returns it. Call after the
    // application object is made and before any Qt Quick window.
    static Decision choose();
};

}  // namespace velmo
