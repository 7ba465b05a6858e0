/*
 * Carries out text commands that arrive as notifications by calling the matching function in a
 * table of targets. listen() filters what arrives and defers each text to the event loop. run()
 * then parses it, logs the word, hands word and argument to carryOut(), and logs the state line.
 * carryOut() checks the argument's shape before calling a target, so a malformed argument usually
 * means that nothing is called, while both log lines still appear. Apart from the text scale,
 * which is written to the user defaults here, the effects lie in the targets.
 */
#include "app/DebugControl.h"

#include <QPointer>
#include <QTimer>

#include "app/DebugCommand.h"
#include "design/TextScale.h"
#include "platform/DistributedNotifications.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString DebugControl::baseName = QStringLiteral("ai.velmo.debug");

QString DebugControl::notificationName(const std::optional<QString>& channel) {
    return channel ? baseName + QLatin1Char('.') + *channel : baseName;
}

DebugControl::DebugControl(Targets targets, QObject* parent) : QObject(parent), targets_(std::move(targets)) {}

void DebugControl::listen(DistributedNotifications* notifications, const std::optional<QString>& channel) {
    // Set before the connections are made, because the handler compares each arriving name with
    // it.
    name_ = notificationName(channel);
    QPointer<DebugControl> self(this);
    connect(notifications, &DistributedNotifications::posted, this, [self](const QString& name, const QVariant& object) {
        // Other names may arrive through the same signal, and the payload is a variant. Anything
        // but a string under exactly this channel's name is dropped without a log line.
        if (!self || name != self->name_ || object.typeId() != QMetaType::QString)
            return;
        const QString text = object.toString();
        // One command at a time, after the current code, in arrival order.
        QTimer::singleShot(0, self, [self, text] {
            if (self)
                self->run(text);
        });
    });
    // "debug control on" tells a script it may send: said once every command sent from
    // then on is heard.
    connect(notifications, &DistributedNotifications::hearing, this, [] { Log::info(QStringLiteral("debug control on")); });
    // Reports the reason only; the channel stays connected, so commands that do arrive still run.
    connect(notifications, &DistributedNotifications::unconfirmed, this, [](const QString& why) {
        Log::info(QStringLiteral("debug control: the session bus did not confirm it hears commands: ") + why);
    });
    // Called after the connections above, so that signals sent while it runs are not missed. The
    // isHearing() branch covers notifications that are already being heard when it returns.
    if (!notifications->listen())
        Log::info(QStringLiteral("debug control: no session bus, no command is heard"));
    else if (notifications->isHearing())
        Log::info(QStringLiteral("debug control on"));
}

void DebugControl::run(const QString& text) {
    const DebugCommand c = DebugCommand::parse(text);
    // Logs the word alone, since the argument may be private. An empty text logs an empty word,
    // skips carryOut() and still logs the state line.
    Log::info(QStringLiteral("debug: ") + c.word);
    if (!c.word.isEmpty())
        carryOut(c.word, c.argument);
    Log::info(targets_.stateLine());
}

// Any argument other than "up" or "down", including none, resets the scale to 1.0 whatever was
// stored.
double DebugControl::nextTextScale(const QString& argument, double stored) {
    if (argument == QLatin1String("up"))
        return TextScale::larger(stored);
    if (argument == QLatin1String("down"))
        return TextScale::smaller(stored);
    return 1.0;
}

void DebugControl::carryOut(const QString& word, const QString& arg) {
    // The chain below compares whole words, case-sensitively. A word that matches no branch falls
    // out at the end and does nothing, so a misspelt command shows only as its two log lines.
    Targets& t = targets_;
    const auto is = [&word](const char* w) { return word == QLatin1String(w); };
    const auto mode = [](const QString& w) -> std::optional<MeetingMode> {
        if (w == QLatin1String("inperson"))
            return MeetingMode::inPerson;
        if (w == QLatin1String("remote"))
            return MeetingMode::remote;
        return std::nullopt;
    };
    // Turns an empty argument into an absent one, so the `update` target can tell "no argument"
    // from a given text.
    const auto optional = [](const QString& a) { return a.isEmpty() ? std::nullopt : std::optional<QString>(a); };

    if (is("pause")) {
        t.togglePause();
    } else if (is("stop")) {
        t.stop();
    } else if (is("ending")) {
        t.proposeEnd();
    } else if (is("start")) {
        // A missing or unknown mode is not an error here: "start" and "start xyz" both use the
        // remembered mode.
        t.start(mode(arg).value_or(t.lastMode()));
    } else if (is("replay")) {
        // Unlike `start`, this has no fallback: without a known mode and some text after it,
        // nothing happens. The mode is remembered before the replay begins, so a later plain
        // `start` uses it.
        if (const auto parts = DebugCommand::wordAndRest(arg)) {
            if (const auto m = mode(parts->first)) {
                t.rememberMode(*m);
                t.replay(*m, parts->second);
            }
        }
    } else if (is("ask")) {
        if (!arg.isEmpty())
            t.ask(arg);
    } else if (is("asking")) {
        t.beginAsking();
    } else if (is("typing")) {
        t.typing(arg);
    } else if (is("query")) {
        // Does what `typing` does and then selects the panel's text 300 ms later. run() does not
        // wait for that, so the state line is logged before the selection happens.
        t.typing(arg);
        QPointer<DebugControl> self(this);
        QTimer::singleShot(300, this, [self] {
            if (self)
                self->targets_.selectAllInPanel();
        });
    } else if (is("close")) {
        t.close();
    } else if (is("history")) {
        t.toggleHistory();
    } else if (is("chooser")) {
        t.toggleChooser();
    } else if (is("present")) {
        t.flipPresenting();
    } else if (is("rewrite")) {
        t.rewrite(arg);
    } else if (is("slack")) {
        if (const auto p = DebugCommand::slackPieces(arg))
            t.slack((*p)[0], (*p)[1], (*p)[2]);
    } else if (is("hover")) {
        // Only "in" means entering; every other argument, including none, counts as leaving.
        t.hover(arg == QLatin1String("in"));
    } else if (is("pill")) {
        t.hoverPill(arg == QLatin1String("in"));
    } else if (is("look")) {
        if (const auto i = DebugCommand::integer(arg))
            t.look(*i);
    } else if (is("state")) {
        // Only the two log lines.
    } else if (is("main")) {
        t.main();
    } else if (is("main-close")) {
        t.mainClose();
    } else if (is("search")) {
        t.search(arg);
    } else if (is("select")) {
        t.select(arg);
    } else if (is("view")) {
        t.view(arg);
    } else if (is("focus")) {
        const QStringList w = DebugCommand::words(arg);
        // Exactly two words are needed; one or three are ignored rather than padded or cut.
        if (w.size() == 2)
            t.focus(w[0], w[1]);
    } else if (is("settings")) {
        // The argument is turned into a pane and back into its raw value, so the target receives a
        // pane name that exists, even for a mistyped word.
        t.settings(SettingsPanes::rawValue(DebugCommand::settingsPane(arg)));
    } else if (is("settings-close")) {
        t.settingsClose();
    } else if (is("size") || is("click") || is("move")) {
        // The three commands share one argument form, so the numbers are read once and the word
        // then picks the target: "click 10 20" calls click(10, 20).
        if (const auto p = DebugCommand::numberPair(arg))
            (is("size") ? t.size : is("click") ? t.click : t.move)(p->first, p->second);
    } else if (is("text-size")) {
        UserDefaults& d = UserDefaults::standard();
        // With no stored value the steps start from 1.0. The new scale is written straight to the
        // defaults; no target is called.
        const double stored = d.doubleValue(QStringLiteral("textScale")).value_or(1.0);
        d.set(QStringLiteral("textScale"), nextTextScale(arg, stored));
    } else if (is("notice")) {
        t.notice();
    } else if (is("onboarding")) {
        t.onboarding(arg);
    } else if (is("onboarding-close")) {
        t.onboardingClose();
    } else if (is("probe-call")) {
        t.probeCall();
    } else if (is("listen-preview")) {
        t.listenPreview(arg);
    } else if (is("model-state")) {
        t.modelState(arg);
    } else if (is("linear-connect")) {
        t.linearConnect(arg);
    } else if (is("linear-preview")) {
        t.linearPreview(arg);
    } else if (is("gdrive-connect")) {
        t.gdriveConnect(arg);
    } else if (is("gdrive-preview")) {
        t.gdrivePreview(arg);
    } else if (is("refresh")) {
        t.refresh();
    } else if (is("sync-check")) {
        t.syncCheck();
    } else if (is("rebuild")) {
        const QStringList w = DebugCommand::words(arg);
        // The first word is required and the second optional. Further words are ignored, unlike in
        // `focus`.
        if (!w.isEmpty())
            t.rebuild(w[0], w.size() > 1 ? std::optional<QString>(w[1]) : std::nullopt);
    } else if (is("ai-key")) {
        if (const auto parts = DebugCommand::wordAndRest(arg)) {
            // Any other first word is dropped, so the target sees one of these two names. The rest
            // is passed on unchanged, spaces included.
            if (parts->first == QLatin1String("openrouter") || parts->first == QLatin1String("brivana"))
                t.aiKey(parts->first, parts->second);
        }
    } else if (is("update")) {
        t.update(optional(arg));
    } else if (is("sign-in")) {
        t.signIn();
    } else if (is("sign-in-cancel")) {
        t.signInCancel();
    }
}

}  // namespace velmo
