#pragma once
// A main window over the meeting fixture's library and live-meeting model, on its virtual
// clock and its own user defaults, shown on the offscreen platform, with what the shell's
// closures were asked recorded.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "mainwindow/MainViewModel.h"
#include "mainwindow/MainWindowController.h"
#include "support/MeetingFixture.h"
#include "support/QuickStage.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

struct MainWindowFixture {
    MeetingFixture f;
    QStringList calls;
    std::unique_ptr<MainWindowController> main;

    MainWindowFixture() {
        MainActions a;
        a.start = [this] { calls << "start"; };
        a.ask = [this] { calls << "ask"; };
        a.copyNotice = [this] { calls << "copyNotice"; };
        a.fixLeftover = [this](const OnboardingLeftover& l) { calls << "fix " + l.identifier(); };
        a.afterSignIn = [this](bool ok) { calls << QStringLiteral("afterSignIn %1").arg(ok); };
        main = std::make_unique<MainWindowController>(f.library.get(), f.model.get(), a, nullptr, f.defaults.get(),
                                                      &f.clock);
    }
    ~MainWindowFixture() {
        main.reset();
        // The pages go with the window's deferred deletions, before the fixture's clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A finished meeting `hoursAgo` before now.
    SavedMeeting put(const QString& title, double hoursAgo) {
        SavedMeeting m;
        m.start = f.clock.now().addSecs(qint64(-hoursAgo * 3600));
        m.id = f.library->newId(m.start, QTimeZone("Asia/Seoul"));
        m.title = title;
        m.mode = QStringLiteral("remote");
        m.end = m.start.addSecs(1800);
        m.notes = SavedMeeting::Notes::done;
        f.putWritten(m);
        return m;
    }

    MainViewModel* view() const { return main->view(); }
    MainSelection* selection() const { return main->selection(); }
    QQuickWindow* window() const { return main->window(); }

    // Shows the window with focus and waits until it is active.
    bool showActive(QSize size = QSize(1200, 780)) {
        main->show(std::nullopt, std::nullopt, true);
        if (!window())
            return false;
        // Asked as the app asks it (the debug command's "size"), and waited for.
        main->resize(size.width(), size.height());
        window()->requestActivate();
        return QTest::qWaitForWindowActive(window()) && waitUntil([&] { return window()->size() == size; }) && settle();
    }
    bool settle() {
        QTest::qWait(20);
        return true;
    }
    QQuickItem* item(const QString& name) const {
        for (QQuickItem* i : QuickStage::treeBelow(window()->contentItem()))
            if (i->objectName() == name)
                return i;
        return nullptr;
    }
    bool shows(const QString& name) const {
        QQuickItem* i = item(name);
        return i && i->isVisible() && i->opacity() > 0;
    }
    // The Repeater named `name` has made its one piece of content.
    bool loaded(const QString& name) const {
        QQuickItem* i = item(name);
        return i && i->property("count").toInt() > 0;
    }
    // That content.
    QQuickItem* content(const QString& name) const {
        QQuickItem* i = item(name);
        QQuickItem* made = nullptr;
        if (i && i->property("count").toInt() > 0)
            QMetaObject::invokeMethod(i, "itemAt", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, 0));
        return made;
    }
    QPoint centre(QQuickItem* i) const { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    void click(const QString& name) {
        QQuickItem* i = item(name);
        QVERIFY2(i, qPrintable(name));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre(i));
    }
    QString text(const QString& name) const {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
};

}  // namespace velmo::test
