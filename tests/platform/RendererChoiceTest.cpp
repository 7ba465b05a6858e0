// The renderer chosen at start: the user's variable first, then the graphics device, then
// the name of the GL renderer where a device is there; and how a device is found.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/RendererChoice.h"
#include "support/MetaTypes.h"
#include "support/TestMain.h"

using namespace velmo;
using Renderer = RendererChoice::Renderer;


// Each slot ending in _data builds a table, and Qt Test runs the slot of the same name once per
// row. Both tests keep the machine out of the result: one hands over facts filled in by hand, the
// other a temporary directory in place of /dev.
class RendererChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void decide_data() {
        QTest::addColumn<QString>("quickBackend");
        QTest::addColumn<QString>("rhiBackend");
        QTest::addColumn<bool>("device");
        // An empty optional means that no GL context could be made, which is not the same input as
        // a context that reports some name.
        QTest::addColumn<std::optional<QString>>("glRenderer");
        // The expected answer of needsGLRenderer. It also decides whether the row's glRenderer
        // reaches decide at all, so in rows with false here that column has no effect.
        QTest::addColumn<bool>("asksGL");
        QTest::addColumn<Renderer>("renderer");
        QTest::addColumn<QString>("line");

        const std::optional<QString> none;
        const std::optional<QString> llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
        const std::optional<QString> intel = QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        // A missing device settles the choice by itself, so GL is not asked and the log line names
        // the device as the reason.
        QTest::newRow("no device") << "" << "" << false << none << false << Renderer::software
                                   << "renderer: software (no graphics device)";
        // The real name carries a version and a vector width after the word llvmpipe, so comparing
        // the whole string with a fixed name would miss it. The log line quotes the name in full.
        QTest::newRow("device, llvmpipe") << "" << "" << true << llvmpipe << true << Renderer::software
                                          << "renderer: software (GL is drawn by the processor: llvmpipe (LLVM 15.0.6, 256 bits))";
        QTest::newRow("device, softpipe") << "" << "" << true << std::optional<QString>(QStringLiteral("softpipe"))
                                          << true << Renderer::software
                                          << "renderer: software (GL is drawn by the processor: softpipe)";
        QTest::newRow("device, old swrast") << "" << "" << true << std::optional<QString>(QStringLiteral("Software Rasterizer"))
                                            << true << Renderer::software
                                            << "renderer: software (GL is drawn by the processor: Software Rasterizer)";
        QTest::newRow("device, its GPU") << "" << "" << true << intel << true << Renderer::openGL
                                         << "renderer: OpenGL (GL renderer: Mesa Intel(R) UHD Graphics 620 (KBL GT2))";
        // A virgl name counts as a GPU although the guest has only a virtual one: the name matches
        // none of the processor renderers above, so OpenGL is kept.
        QTest::newRow("device, a virtual GPU drawn by the host")
            << "" << "" << true << std::optional<QString>(QStringLiteral("virgl (AMD Radeon RX 6600)")) << true
            << Renderer::openGL << "renderer: OpenGL (GL renderer: virgl (AMD Radeon RX 6600))";
        QTest::newRow("device, no GL context") << "" << "" << true << none << true << Renderer::software
                                               << "renderer: software (no GL context could be made)";
        // The name is a single space, not an empty string, so a plain isEmpty check would let it
        // through as a GPU. It must end in the same line as a missing context.
        QTest::newRow("device, empty GL renderer") << "" << "" << true << std::optional<QString>(QStringLiteral(" "))
                                                   << true << Renderer::software
                                                   << "renderer: software (no GL context could be made)";
        // With no variable set, this device and GL name would give OpenGL, as in the GPU row
        // above; the variable wins and GL is not asked.
        QTest::newRow("user's software, device") << "software" << "" << true << intel << false << Renderer::asUserSet
                                                 << "renderer: as the user set it (QT_QUICK_BACKEND=software)";
        QTest::newRow("user's rhi, no device") << "rhi" << "" << false << none << false << Renderer::asUserSet
                                               << "renderer: as the user set it (QT_QUICK_BACKEND=rhi)";
        QTest::newRow("user's RHI backend, no device") << "" << "opengl" << false << none << false << Renderer::asUserSet
                                                       << "renderer: as the user set it (QSG_RHI_BACKEND=opengl)";
        QTest::newRow("user's RHI backend, llvmpipe") << "" << "opengl" << true << llvmpipe << false << Renderer::asUserSet
                                                      << "renderer: as the user set it (QSG_RHI_BACKEND=opengl)";
        // With both variables set, the line names QT_QUICK_BACKEND, which shows that it takes
        // precedence over QSG_RHI_BACKEND.
        QTest::newRow("both user's variables") << "software" << "opengl" << false << none << false << Renderer::asUserSet
                                               << "renderer: as the user set it (QT_QUICK_BACKEND=software)";
    }
    void decide() {
        QFETCH(QString, quickBackend);
        QFETCH(QString, rhiBackend);
        QFETCH(bool, device);
        QFETCH(std::optional<QString>, glRenderer);
        QFETCH(bool, asksGL);
        QFETCH(Renderer, renderer);
        QFETCH(QString, line);
        RendererChoice::Facts facts;
        facts.quickBackend = quickBackend;
        facts.rhiBackend = rhiBackend;
        facts.graphicsDevice = device;
        // GL is asked only where nothing else settles the choice.
        QCOMPARE(RendererChoice::needsGLRenderer(facts), asksGL);
        // When GL is not to be asked, the field keeps its default, so decide must reach its answer
        // without it.
        if (asksGL)
            facts.glRenderer = glRenderer;
        const RendererChoice::Decision decision = RendererChoice::decide(facts);
        QCOMPARE(decision.renderer, renderer);
        // The line is built from the decision alone, so the decision has to carry the reason and
        // the quoted name along with the renderer.
        QCOMPARE(RendererChoice::logLine(decision), line);
    }

    void graphicsDevice_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("device");
        QTest::newRow("no /dev/dri") << QStringList{"null"} << false;
        // A card node alone is not enough: the next row differs from this one by renderD128 only,
        // and its answer is true.
        QTest::newRow("a card without a render node") << QStringList{"dri/card0"} << false;
        QTest::newRow("a render node") << QStringList{"dri/card0", "dri/renderD128"} << true;
        // These names lie directly in the device directory and count without any entry under dri.
        QTest::newRow("NVIDIA's device") << QStringList{"nvidiactl", "nvidia0"} << true;
    }
    void graphicsDevice() {
        QFETCH(QStringList, files);
        QFETCH(bool, device);
        QTemporaryDir dev;
        // Made for every row, because opening a QFile for writing does not create missing parent
        // directories. In rows that list no dri file it stays empty.
        QDir().mkpath(dev.filePath(QStringLiteral("dri")));
        for (const QString& name : files) {
            // The entries are empty ordinary files, so the search has to go by name; a check for
            // real character devices would fail the rows that expect true.
            QFile f(dev.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(RendererChoice::hasGraphicsDevice(dev.path()), device);
    }
};

VELMO_TEST_CLASS(RendererChoiceTest)
#include "RendererChoiceTest.moc"
