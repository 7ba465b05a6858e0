// Naming speakers on a saved meeting's page, offscreen: the people strip, the naming
// popover opened from a chip or a turn, its keys and picks, and the remembered people's
// rename form and menu. Every change goes through the real meeting model and vault, and
// is checked in the meeting's file and the people file.
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include "meetingpage/MeetingPageTypes.h"
#include "NamingFixtures.h"
#include "support/FakeHttpServer.h"
#include "support/QuickStage.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

struct NamingPage {
    NamingFixture f;
    std::unique_ptr<QuickStage> stage;

    // With a recording the page shows its player capsule.
    explicit NamingPage(QSize size = QSize(900, 1400), bool recorded = false) {
        if (recorded)
            f.keepRecording();
        f.openPage(f.meeting.id);
        registerMeetingPageTypes();
        stage = std::make_unique<QuickStage>(QStringLiteral("import QtQuick\nimport Velmo.MeetingPage\nMeetingPage {}\n"),
                                             QVariantMap{{"page", QVariant::fromValue(f.page.get())}}, size);
    }
    bool ready() { return stage->ok() && waitUntil([&] { return item(QStringLiteral("chip:화자 1")) != nullptr; }); }
    // An item's rectangle in the window.
    static QRectF inWindow(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    QQuickItem* item(const QString& name) const {
        for (QQuickItem* i : stage->itemsNamed(name, stage->contentItem()))
            if (i->isVisible())
                return i;
        return nullptr;
    }
    QQuickItem* in(QQuickItem* from, const QString& name) const {
        for (QQuickItem* i : stage->itemsNamed(name, from))
            if (i->isVisible())
                return i;
        return nullptr;
    }
    void settle() {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
    void click(QQuickItem* i) {
        QVERIFY(i);
        stage->click(i);
        settle();
    }
    void hover(QQuickItem* i) {
        stage->hover(i);
        settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(stage->window(), k);
        settle();
    }
    // Typing as an input method commits it (Hangul has no key of its own).
    void type(const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(stage->window()->focusObject(), &commit);
        settle();
    }
    bool popupOpen() { return item(QStringLiteral("namerField")) != nullptr; }
    QQuickItem* field() { return item(QStringLiteral("namerField")); }

    // The meeting as stored on disk, once the meetings folder's writer has told every
    // write handed to it.
    QJsonObject file() const {
        waitUntil([&] { return f.library->writesPending() == 0; });
        QFile in(f.library->store().jsonPath(f.meeting.id));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(in.readAll()).object();
    }
    QJsonObject voice(const QString& key) const {
        for (const QJsonValue& v : file().value("voices").toArray())
            if (v.toObject().value("key").toString() == key)
                return v.toObject();
        return {};
    }
    QJsonObject line(const QString& key) const {
        for (const QJsonValue& v : file().value("transcript").toArray())
            if (v.toObject().value("key").toString() == key)
                return v.toObject();
        return {};
    }
};

// More people remembered from another earlier meeting, after the fixture's own.
void rememberAlso(NamingFixture& f, const QStringList& names) {
    SavedMeeting past;
    past.id = QStringLiteral("20260211-100000");
    past.start = QDateTime(QDate(2026, 2, 11), QTime(1, 0), QTimeZone::utc());
    QList<MeetingPrint> prints;
    for (int i = 0; i < names.size(); ++i)
        prints.append(MeetingPrint{QStringLiteral("Q%1").arg(i), QStringLiteral("mic"), {float(i + 7), 3.0f}, 5,
                                   std::nullopt});
    f.vault->keep(prints, past.id);
    for (int i = 0; i < names.size(); ++i)
        f.vault->remember(QStringLiteral("Q%1").arg(i), names.at(i), std::nullopt, past);
}

}  // namespace

class NamerViewTest : public QObject {
    Q_OBJECT
private slots:
    void editingBelongsToOneMeeting() {
        NamingFixture f;
        MeetingPageModel& page = f.openPage(f.meeting.id);
        QVERIFY(page.canEdit());
        // Renaming through another meeting's actions would change the wrong file.
        page.setMeetingId(f.savedMeeting().id);
        QVERIFY(!page.canEdit());
    }

    void stripShowsTheSpeakers() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        QQuickItem* first = p.item("chip:화자 1");
        QCOMPARE(p.in(first, "chipName")->property("text").toString(), QString("화자 1"));
        QVERIFY(p.in(first, "chipName")->property("grey").toBool());
        QCOMPARE(p.in(p.item("chip:화자 2"), "chipName")->property("text").toString(), QString("미나"));
        QVERIFY(!p.in(p.item("chip:화자 2"), "chipName")->property("grey").toBool());
        QVERIFY(p.in(first, "chipShare")->property("text").toString().startsWith("점유율 "));
        QCOMPARE(p.item("peopleHint")->property("text").toString(), QString("이름을 누르면 바꿀 수 있어요"));
        // The chip lights while hovered; a click opens the popover for the whole speaker.
        p.hover(first);
        QVERIFY(p.in(first, "chipFill")->property("color").value<QColor>().alpha() > 0);
        p.click(first);
        QVERIFY(p.popupOpen());
        QVERIFY(!p.item("scopeBar"));
        QCOMPARE(p.item("namerFooter")->property("text").toString(),
                 QString("화자 1로 나온 말을 모두 바꿔요. 다음 회의부터도 이 사람을 알아봐요."));
        p.key(Qt::Key_Escape);
        QVERIFY(!p.popupOpen());
    }

    void chipTypeDownDownReturnLinksAPerson() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        p.click(p.item("chip:화자 3"));
        QVERIFY(p.field()->hasActiveFocus());
        p.type("민");  // 지민 and 민준 match, 지민 highlighted
        QVERIFY(p.item("person:" + p.f.personNamed("지민")->id));
        QVERIFY(!p.item("person:" + p.f.personNamed("Élodie")->id));
        p.key(Qt::Key_Down);
        QCOMPARE(p.item("namer")->property("model").value<QObject*>()->property("current").toString(),
                 p.f.personNamed("민준")->id);
        p.key(Qt::Key_Down);  // clamped on the last
        p.key(Qt::Key_Return);
        QVERIFY(!p.popupOpen());
        const QString id = p.f.personNamed("민준")->id;
        QVERIFY(waitUntil([&] { return p.voice("화자 3").value("person").toString() == id; }));
        QCOMPARE(p.voice("화자 3").value("name").toString(), QString("민준"));
        // The strip shows the name at once.
        QVERIFY(waitUntil([&] {
            QQuickItem* chip = p.item("chip:화자 3");
            return chip && p.in(chip, "chipName")->property("text").toString() == QString("민준");
        }));
    }

    void typedNameIsRememberedAndMergeGoesToTheOtherSpeaker() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        p.click(p.item("chip:화자 1"));
        p.type("수빈");
        p.key(Qt::Key_Return);
        QVERIFY(!p.popupOpen());
        QVERIFY(waitUntil([&] { return p.voice("화자 1").value("name").toString() == QString("수빈"); }));
        // Remembering is on (missing): the people file gains her once the name is on the
        // disk, written in its turn by the file writer.
        QVERIFY(waitUntil([&] { return p.f.personNamed("수빈") != nullptr; }));
        QVERIFY(waitUntil([&] {
            QFile people(p.f.vault->root() + "/people.json");
            return people.open(QIODevice::ReadOnly) && QString::fromUtf8(people.readAll()).contains("수빈");
        }));

        // Down from nothing takes the first other speaker: 화자 3 joins 수빈.
        p.click(p.item("chip:화자 3"));
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return p.voice("화자 3").value("same").toString() == QString("화자 1"); }));
    }

    void rememberingOffHidesPeople() {
        NamingPage p;
        p.f.defaults->set("rememberPeople", false);
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        p.click(p.item("chip:화자 1"));
        QVERIFY(p.popupOpen());
        QVERIFY(!p.item("person:" + p.f.personNamed("지민")->id));
        QCOMPARE(p.item("namerFooter")->property("text").toString(), QString("화자 1로 나온 말을 모두 바꿔요."));
    }

    void turnLineScopeNamesOnlyItsLines() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        QQuickItem* turn = p.item("turn e0:1");
        QVERIFY(turn);
        QQuickItem* name = p.in(turn, "nameClick");
        QVERIFY(name);
        p.hover(name);
        QCOMPARE(p.in(turn, "nameChevron")->property("opacity").toDouble() > 0, true);
        p.click(name);
        QVERIFY(p.popupOpen());
        QVERIFY(p.item("scopeBar"));
        p.click(p.item("segment:이 말만"));
        QCOMPARE(p.item("namerFooter")->property("text").toString(), QString("이 말만 바꿔요. 나머지는 그대로예요."));
        QCOMPARE(p.in(p.item("other:화자 2"), "rowNote")->property("text").toString(), QString("이 말만 이 사람으로 바꿔요"));
        p.click(p.field());
        p.type("가은");
        p.key(Qt::Key_Return);
        QVERIFY(!p.popupOpen());
        QVERIFY(waitUntil([&] { return p.line("e0:1").value("name").toString() == QString("가은"); }));
        QVERIFY(!p.line("e0:3").contains("name"));
        QVERIFY(!p.voice("화자 1").contains("name"));
    }

    // On a short window with the player capsule over the page's bottom, the popover of
    // every name stays off the capsule and inside the window: below the strip's chip,
    // above the last turns, slid over the name where neither side has the room.
    void popoverKeepsClearOfThePlayer() {
        NamingPage p(QSize(900, 640), true);
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        QVERIFY(waitUntil([&] { return p.item("capsule") != nullptr; }));
        const QRectF capsule = NamingPage::inWindow(p.item("capsule"));
        const QRectF window(0, 0, 900, 640);
        // The name's owner and where the popover goes: "below", "above", or "fits" where
        // it has room on neither side.
        const QList<std::pair<QString, QString>> names{{"chip:화자 1", "below"}, {"turn e0:1", "fits"},
                                                       {"turn e0:2", "fits"},   {"turn e0:3", "above"},
                                                       {"turn e0:4", "above"}};
        for (const auto& [owner, side] : names) {
            QQuickItem* name = owner.startsWith("chip") ? p.item(owner) : p.in(p.item(owner), "nameClick");
            QVERIFY2(name, qPrintable(owner));
            p.click(name);
            QVERIFY2(waitUntil([&] { return p.popupOpen(); }), qPrintable(owner));
            const QRectF popover = NamingPage::inWindow(p.item("namer"));
            const QRectF at = NamingPage::inWindow(name);
            QVERIFY2(!popover.intersects(capsule), qPrintable(owner));
            QVERIFY2(window.contains(popover), qPrintable(owner));
            if (side == "below")
                QVERIFY2(popover.top() >= at.bottom(), qPrintable(owner));
            else if (side == "above")
                QVERIFY2(popover.bottom() <= at.top(), qPrintable(owner));
            p.key(Qt::Key_Escape);
            QVERIFY2(waitUntil([&] { return !p.popupOpen(); }), qPrintable(owner));
        }
    }

    // While the popover is open the page under it holds still: a wheel turned over the
    // page scrolled the name away and left the popover squeezed against the window's top,
    // its field over the transcript. Closed, the page scrolls again. Both roads in: a
    // turn's name and a chip of the people strip.
    void thePageHoldsStillUnderThePopover() {
        NamingPage p(QSize(900, 420));
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        QQuickItem* list = p.item("pageList");
        QVERIFY(list);
        QVERIFY(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height() + 100; }));
        const auto wheel = [&] {
            const QPoint at = p.stage->centreOf(list) + QPoint(0, 120);
            for (int i = 0; i < 3; ++i) {
                QWheelEvent e(at, p.stage->window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate, false);
                QCoreApplication::sendEvent(p.stage->window(), &e);
            }
            p.settle();
        };
        for (const QString& owner : {QStringLiteral("chip:화자 1"), QStringLiteral("turn e0:1")}) {
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            p.settle();
            QQuickItem* name = owner.startsWith("chip") ? p.item(owner) : p.in(p.item(owner), "nameClick");
            QVERIFY2(name, qPrintable(owner));
            p.click(name);
            QVERIFY2(waitUntil([&] { return p.popupOpen(); }), qPrintable(owner));
            const double top = list->property("contentY").toDouble();
            wheel();
            QCOMPARE(list->property("contentY").toDouble(), top);
            QVERIFY(p.popupOpen());
            p.key(Qt::Key_Escape);
            QVERIFY2(waitUntil([&] { return !p.popupOpen(); }), qPrintable(owner));
            wheel();
            QVERIFY2(waitUntil([&] { return list->property("contentY").toDouble() > top + 10; }), qPrintable(owner));
        }
    }

    void renameInPlace() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        const QString id = p.f.personNamed("지민")->id;
        p.click(p.item("chip:화자 1"));
        QQuickItem* row = p.item("person:" + id);
        QVERIFY(row);
        p.hover(row);
        QQuickItem* more = p.in(row, "ellipsis");
        QVERIFY(more);
        p.click(more);
        QVERIFY(p.popupOpen());  // the ellipsis picks nobody
        QVERIFY(p.item("personMenu"));
        QCOMPARE(p.item("menuCount")->property("text").toString(), QString("회의 1번에 나왔어요"));
        // The menu leaves the popover's footer sentence in sight.
        QQuickItem* menu = p.item("personMenu");
        QQuickItem* footer = p.item("namerFooter");
        QTRY_VERIFY(!menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()))
                         .intersects(footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()))));
        p.click(p.item("menuItem:이름 바꾸기"));
        QVERIFY(!p.item("personMenu"));
        QVERIFY(p.popupOpen());
        QQuickItem* field = p.item("renameField");
        QVERIFY(field);
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QString("지민"));
        // A blank draft keeps the name.
        field->setProperty("text", QString());
        p.key(Qt::Key_Return);
        QVERIFY(!p.item("renameField"));
        QVERIFY(p.field()->hasActiveFocus());
        QCOMPARE(p.f.vault->people().first().name, QString("지민"));
        // A new name is saved; the popover stays open.
        p.hover(p.item("person:" + id));
        p.click(p.in(p.item("person:" + id), "ellipsis"));
        p.click(p.item("menuItem:이름 바꾸기"));
        p.item("renameField")->setProperty("text", QString("지민 킴"));
        p.key(Qt::Key_Return);
        QCOMPARE(p.f.vault->people().first().name, QString("지민 킴"));
        QVERIFY(p.popupOpen());
        // Escape cancels a rename without closing the popover.
        p.hover(p.item("person:" + id));
        p.click(p.in(p.item("person:" + id), "ellipsis"));
        p.click(p.item("menuItem:이름 바꾸기"));
        p.item("renameField")->setProperty("text", QString("다른 이름"));
        p.key(Qt::Key_Escape);
        QVERIFY(!p.item("renameField"));
        QVERIFY(p.popupOpen());
        QCOMPARE(p.f.vault->people().first().name, QString("지민 킴"));
    }

    // The rows of the people are made again when the people change (one remembered from
    // elsewhere meanwhile): a new name being typed for a person stays in its field, which
    // keeps the keyboard, and Return saves all of it.
    void aRenameBeingTypedOutlivesThePeopleChanging() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        const QString id = p.f.personNamed("지민")->id;
        p.click(p.item("chip:화자 1"));
        p.hover(p.item("person:" + id));
        p.click(p.in(p.item("person:" + id), "ellipsis"));
        p.click(p.item("menuItem:이름 바꾸기"));
        QQuickItem* field = p.item("renameField");
        QVERIFY(field && field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        p.type(QStringLiteral("김"));
        QCOMPARE(p.item("renameField")->property("text").toString(), QStringLiteral("김"));

        rememberAlso(p.f, {QStringLiteral("하늘")});
        QTRY_VERIFY(p.item("person:" + p.f.personNamed("하늘")->id));
        p.type(QStringLiteral("지민"));
        QVERIFY(p.item("renameField"));
        QCOMPARE(p.item("renameField")->property("text").toString(), QStringLiteral("김지민"));
        p.key(Qt::Key_Return);
        QCOMPARE(p.f.personNamed("김지민") ? p.f.personNamed("김지민")->id : QString(), id);
        QVERIFY(p.popupOpen());
    }

    // A remembered name is plain text everywhere the popover shows it, the placeholder of
    // a person's hidden rename field included: a name holding an image tag fetches nothing
    // when the popover opens, and one with an unquoted source warns of nothing.
    void rememberedNamesArePlainText() {
        NamingPage p;
        p.f.server.on("GET", "/face.png", FakeHttpServer::Reply{200, ""});
        const QString fetched = QStringLiteral("<img src=\"http://127.0.0.1:%1/face.png\">").arg(p.f.server.port());
        const QString unquoted = QStringLiteral("<img src=face.png>");
        rememberAlso(p.f, {fetched, unquoted});
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        p.click(p.item("chip:화자 1"));
        QVERIFY(p.popupOpen());
        QVERIFY(p.item("person:" + p.f.personNamed(fetched)->id));
        QStringList marked;
        for (QQuickItem* i : QuickStage::treeBelow(p.stage->contentItem()))
            if (i->inherits("QQuickText") && i->property("text").toString().contains(QStringLiteral("<img")))
                marked << QStringLiteral("%1 %2").arg(i->property("textFormat").toInt()).arg(i->property("text").toString());
        // Each name on its row and as its rename field's placeholder, every one plain.
        QCOMPARE(marked.size(), 4);
        for (const QString& m : marked)
            QVERIFY2(m.startsWith(QStringLiteral("0 ")), qPrintable(marked.join(QLatin1Char('\n'))));
        QVERIFY(!waitUntil([&] { return !p.f.server.requests("GET", "/face.png").empty(); }, 500));
        // Renamed, the old name stands in the field as its placeholder, still plain.
        const QString id = p.f.personNamed(unquoted)->id;
        p.hover(p.item("person:" + id));
        p.click(p.in(p.item("person:" + id), "ellipsis"));
        p.click(p.item("menuItem:이름 바꾸기"));
        QQuickItem* field = p.item("renameField");
        QVERIFY(field);
        field->setProperty("text", QString());
        p.settle();
        QQuickItem* placeholder = p.in(field, "placeholder");
        QVERIFY(placeholder);
        QCOMPARE(placeholder->property("text").toString(), unquoted);
        QCOMPARE(placeholder->property("textFormat").toInt(), 0);
    }

    // A long name ends in "…" inside its row instead of being cut through a glyph at the
    // row's edge.
    void longNamesEndInAnEllipsis() {
        NamingPage p;
        const QString name = QStringLiteral("제품개발본부 플랫폼팀 수석 엔지니어 홍길동 (서울 사무소, 원격 근무 중)");
        rememberAlso(p.f, {name});
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        p.click(p.item("chip:화자 1"));
        QQuickItem* row = p.item("person:" + p.f.personNamed(name)->id);
        QVERIFY(row);
        QQuickItem* shown = nullptr;
        for (QQuickItem* i : QuickStage::treeBelow(row))
            if (i->inherits("QQuickText") && i->isVisible() && i->property("text").toString() == name)
                shown = i;
        QVERIFY(shown);
        // Clear of the row's end and of the count of meetings beside it.
        QVERIFY2(NamingPage::inWindow(shown).right() <= NamingPage::inWindow(row).right() - 8,
                 qPrintable(QStringLiteral("%1 > %2").arg(NamingPage::inWindow(shown).right()).arg(NamingPage::inWindow(row).right())));
        QQuickItem* note = p.in(row, "rowNote");
        QVERIFY(note);
        QVERIFY(NamingPage::inWindow(shown).right() <= NamingPage::inWindow(note).left());
        QVERIFY(shown->property("truncated").toBool());
        QCOMPARE(shown->property("elide").toInt(), int(Qt::ElideRight));
    }

    void forgetAsksFirstAndKeepsThePopover() {
        NamingPage p;
        QVERIFY2(p.ready(), qPrintable(p.stage->errors()));
        const QString id = p.f.personNamed("Élodie")->id;
        p.click(p.item("chip:화자 1"));
        auto openMenu = [&] {
            p.hover(p.item("person:" + id));
            p.click(p.in(p.item("person:" + id), "ellipsis"));
        };
        openMenu();
        // A click inside the inner menu keeps the popover open.
        p.click(p.item("menuCount"));
        QVERIFY(p.popupOpen());
        QVERIFY(p.item("personMenu"));
        p.click(p.item("menuItem:기억에서 지우기"));
        QVERIFY(p.item("dialogConfirm"));  // asked first
        QVERIFY(p.f.personNamed("Élodie"));
        p.click(p.item("dialogCancel"));
        QVERIFY(p.f.personNamed("Élodie"));
        QVERIFY(p.popupOpen());
        openMenu();
        p.click(p.item("menuItem:기억에서 지우기"));
        p.click(p.item("dialogConfirm"));
        QVERIFY(waitUntil([&] { return !p.f.personNamed("Élodie"); }));
        QVERIFY(p.popupOpen());
        QVERIFY(waitUntil([&] { return !p.item("person:" + id); }));
    }
};

VELMO_TEST_CLASS(NamerViewTest)
#include "NamerViewTest.moc"
