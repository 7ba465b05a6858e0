#pragma once
// An X server of a test's own, of the screen size the test needs, with openbox managing
// it: for window-manager behaviour on a screen other than the test session's 1920 × 1080.
// Xvfb picks a free display number itself; everything started is stopped with the object.
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <memory>
#include <optional>

#include "support/Patience.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class PrivateDisplay {
public:
    explicit PrivateDisplay(QSize screen) {
        if (!installed()) {
            why_ = QStringLiteral("Xvfb, openbox or xprop is missing");
            return;
        }
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"),
                       // Without it the server resets whenever its last client leaves: an
                       // xprop asking before openbox has connected would make openbox's
                       // connection fail, and openbox end.
                       QStringLiteral("-noreset")});
        // A loaded machine starts programs slowly: the waits have the tests' usual patience.
        if (!server_.waitForStarted(kPatienceMs)) {
            why_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
            return;
        }
        // The server writes its display number once it accepts connections.
        QString number;
        waitUntil(
            [&] {
                number += QString::fromLatin1(server_.readAllStandardOutput());
                return number.contains(QLatin1Char('\n')) || server_.state() != QProcess::Running;
            },
            kPatienceMs);
        number = number.trimmed();
        if (number.isEmpty()) {
            why_ = server_.state() == QProcess::Running ? QStringLiteral("Xvfb named no display in time")
                                                        : QStringLiteral("Xvfb ended: ") + QString::fromLocal8Bit(server_.readAllStandardError());
            return;
        }
        name_ = QStringLiteral(":") + number;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        manager_.setProcessEnvironment(env);
        manager_.setProcessChannelMode(QProcess::SeparateChannels);
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.start(QStringLiteral("openbox"), {});
        if (!manager_.waitForStarted(kPatienceMs)) {
            why_ = QStringLiteral("openbox did not start: ") + manager_.errorString();
            return;
        }
        // Managing once it has named itself on the root window.
        ready_ = waitUntil([&] { return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                            .contains(QLatin1String("window id")); },
                           kPatienceMs);
        if (!ready_)
            why_ = manager_.state() == QProcess::Running ? QStringLiteral("openbox did not name itself on the root window in time")
                                                         : QStringLiteral("openbox ended: ") +
                                                               QString::fromLocal8Bit(manager_.readAllStandardError()).trimmed();
    }
    ~PrivateDisplay() {
        for (QProcess* p : {&manager_, &server_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether the programs a display of its own needs are installed.
    static bool installed() {
        for (const char* program : {"Xvfb", "openbox", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return false;
        return true;
    }
    // Whether the server runs and the window manager manages it.
    bool ready() const { return ready_; }
    // Why it is not ready, for a failure's message.
    const QString& why() const { return why_; }
    // ":N".
    const QString& name() const { return name_; }

    // Runs an X client on this display and answers its standard output.
    QString run(const QString& program, const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Numbers after the "=" of one xprop line ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 1").
    static QList<int> cardinals(const QString& line) {
        QList<int> out;
        for (const QString& v : line.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            if (ok)
                out << n;
        }
        return out;
    }

    // The screen's work area, as the window manager publishes it (null before).
    QRect workArea() const {
        const QList<int> v = cardinals(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
    }

    // A window's place and size in xwininfo's answer about it; none when the server does
    // not know the window.
    static std::optional<QRect> windowRect(const QString& info) {
        const auto number = [&](const char* label) {
            const QRegularExpressionMatch match =
                QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
        const auto w = number("Width"), h = number("Height");
        if (!x || !y || !w || !h)
            return std::nullopt;
        return QRect(*x, *y, *w, *h);
    }

    // The window on the screen with the frame the window manager drew around it; null
    // while it is not known. A window the manager leaves bare (the island) counts with no
    // frame unless `decorated` asks to wait for the title bar.
    QRect frame(const QString& id, bool decorated = false) const {
        const std::optional<QRect> r = windowRect(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
        QList<int> m = cardinals(run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
        if (decorated && (m.size() != 4 || m[2] <= 0))
            return {};
        if (m.size() != 4)
            m = {0, 0, 0, 0};
        if (!r)
            return {};
        return r->adjusted(-m[0], -m[2], m[1], m[3]);
    }

private:
    QProcess server_;
    QProcess manager_;
    QString name_;
    bool ready_ = false;
    QString why_;
};

}  // namespace velmo::test
