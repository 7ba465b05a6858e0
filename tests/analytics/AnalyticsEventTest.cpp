/*
 * Pins down what analytics events send: their names, property keys, value kinds and the raw
 * strings behind the enumerations. The central test walks a table with one row per event, builds
 * the event through its factory, flattens its properties into one string and compares that with
 * literal text, so a changed key or kind shows up as a readable difference. The remaining tests
 * cover what the table cannot: rounding, equality, parsing raw strings back, bucket limits and the
 * grouping of error kinds. The tests share no state; Qt Test runs a slot once per row of the
 * function with the same name plus "_data".
 */
#include <QSet>
#include <QTest>

#include "analytics/AnalyticsEvent.h"
#include "support/TestMain.h"

using namespace velmo;

// Lets an AnalyticsEvent travel through a test-data column, which stores its values by Qt
// meta-type. The macro specialises a Qt template, so it has to stand outside any namespace and use
// the qualified name.
Q_DECLARE_METATYPE(velmo::AnalyticsEvent)

namespace {

// "key=kind value" for every property, sorted by key, joined with "; ".
QString render(const AnalyticsProperties& props) {
    // An event without properties gives an empty list and therefore an empty string, which is what
    // rows such as "5" expect.
    QStringList parts;
    // Nothing is sorted here: the order is that of the container's own iteration. The expected
    // strings must list their keys in that order, whatever the order of the factory's arguments.
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        parts << it.key() + "=" + it.value().describe();
    return parts.join("; ");
}

using E = AnalyticsEvent;

}  // namespace

class AnalyticsEventTest : public QObject {
    Q_OBJECT
private slots:
    // Row tags are data, not just labels: catalogue() reads them back as numbers. A new event
    // needs its row at the position it has among the event cases, and rows after an insertion in
    // the middle must be renumbered.
    void catalogue_data() {
        QTest::addColumn<AnalyticsEvent>("event");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("properties");

        QTest::newRow("1") << E::appOpened(true, false) << "app_opened"
                           << "first_launch=bool true; login_item=bool false";
        QTest::newRow("2") << E::appUpdated("0.1.0", "0.2.0") << "app_updated"
                           << "from_version=text \"0.1.0\"; to_version=text \"0.2.0\"";
        QTest::newRow("3") << E::onboardingStepCompleted(AStep::listen, true) << "onboarding_step_completed"
                           << "skipped=bool true; step=text \"listen\"";
        QTest::newRow("4") << E::onboardingFinished(2, true) << "onboarding_finished"
                           << "practiced=bool true; skipped_count=int 2";
        QTest::newRow("5") << E::onboardingRestarted() << "onboarding_restarted" << "";
        QTest::newRow("6") << E::signedIn(AAccount::active, ASignInWith::github) << "signed_in"
                           << "provider=text \"github\"; status=text \"active\"";
        QTest::newRow("7") << E::signedOut(ASignOut::expired) << "signed_out" << "reason=text \"expired\"";
        QTest::newRow("8") << E::githubConnected() << "github_connected" << "";
        QTest::newRow("9") << E::notionConnected() << "notion_connected" << "";
        QTest::newRow("10") << E::linearConnected() << "linear_connected" << "";
        QTest::newRow("11") << E::gdriveConnected() << "gdrive_connected" << "";
        QTest::newRow("12") << E::syncStarted(true, false) << "sync_started"
                            << "first=bool true; private_repo=bool false";
        // The bucket goes out as its raw string "<1k", not as the enumerator's name.
        QTest::newRow("13") << E::indexReady(true, ChunksBucket::under1k, 42) << "index_ready"
                            << "chunks_bucket=text \"<1k\"; first=bool true; seconds=int 42";
        QTest::newRow("14") << E::modelDownloaded(true, 93) << "model_downloaded"
                            << "resumed=bool true; seconds=int 93";
        QTest::newRow("15") << E::meetingStarted(AMode::remote, ATrigger::hotkey, false, true, true)
                            << "meeting_started"
                            << "has_source=bool true; mode=text \"remote\"; practice=bool false; sample=bool true; "
                               "trigger=text \"hotkey\"";
        // The arguments follow the factory's order while the expected text is sorted by key: 40 is
        // utterances, 5 questions, 2 unanswered, 9 cards and 1 named_speakers. Minutes are rounded
        // on the way out, 12.34 to 12.3. Raw strings do not follow one spelling rule: inPerson
        // becomes "inperson", but heardEnd becomes "heard_end".
        QTest::newRow("16") << E::meetingEnded(AMode::inPerson, true, 12.34, 40, 5, 3, 2, 9, 3, 1, AEndReason::heardEnd)
                            << "meeting_ended"
                            << "answered=int 3; cards=int 9; minutes=double 12.3; mode=text \"inperson\"; "
                               "named_speakers=int 1; practice=bool true; questions=int 5; reason=text \"heard_end\"; "
                               "speakers=int 3; unanswered=int 2; utterances=int 40";
        QTest::newRow("17") << E::meetingEndHeard() << "meeting_end_heard" << "";
        QTest::newRow("18") << E::meetingEndKept(AKeptBy::question) << "meeting_end_kept" << "by=text \"question\"";
        QTest::newRow("19") << E::askSubmitted(true, false) << "ask_submitted"
                            << "in_meeting=bool true; sample=bool false";
        // The counts per source add up to the card count, 1 + 2 + 0 + 1 + 1 + 1 = 6. A source
        // without cards is still sent, as slack=int 0, rather than left out.
        QTest::newRow("20") << E::answerShown(AOrigin::typed, 6, 1, 2, 0, 1, 1, 1, true, false, false)
                            << "answer_shown"
                            << "cards=int 6; gdrive=int 1; github=int 2; has_answer_line=bool false; linear=int 1; "
                               "low_confidence=bool true; notion=int 1; origin=text \"typed\"; practice=bool false; "
                               "repo=int 1; slack=int 0";
        QTest::newRow("21") << E::questionUnanswered(AOrigin::slack, AUnanswered::saidNoAnswer, true)
                            << "question_unanswered"
                            << "origin=text \"slack\"; practice=bool true; reason=text \"said_no_answer\"";
        QTest::newRow("22") << E::cardOpened(ACardSource::repo, ACardAction::copyPath, ACardPlace::main)
                            << "card_opened"
                            << "action=text \"copy_path\"; place=text \"main\"; source=text \"repo\"";
        QTest::newRow("23") << E::errorShown(AErrorKind::credit, APlace::sync) << "error_shown"
                            << "error_kind=text \"credit\"; place=text \"sync\"";
        QTest::newRow("24") << E::meetingNotesOpened(ANotesFrom::afterMeeting, true) << "meeting_notes_opened"
                            << "from=text \"after_meeting\"; has_ledger=bool true";
        QTest::newRow("25") << E::updateReady("0.3.0") << "update_ready" << "to_version=text \"0.3.0\"";
        QTest::newRow("26") << E::updateRestartClicked(AUpdatePlace::settings) << "update_restart_clicked"
                            << "place=text \"settings\"";
        QTest::newRow("27") << E::updateFailed() << "update_failed" << "";
        QTest::newRow("28") << E::settingsOpened(ASettingsPage::ai) << "settings_opened" << "page=text \"ai\"";
        // The value is a short code, "1y" for year, so it cannot be derived from the enumerator's
        // name.
        QTest::newRow("29") << E::settingChanged(ASetting::meetingRetention, ASettingValue::year) << "setting_changed"
                            << "setting=text \"meeting_retention\"; value=text \"1y\"";
        QTest::newRow("30") << E::dataCleared(ACleared::searchData) << "data_cleared" << "what=text \"search_data\"";
        QTest::newRow("31") << E::notesExported(AExport::file, AExportPart::missing) << "notes_exported"
                            << "how=text \"file\"; part=text \"missing\"";
        QTest::newRow("32") << E::notesRewritten() << "notes_rewritten" << "";
        QTest::newRow("33") << E::collectedOpened(ASideView::decisions, 7) << "collected_opened"
                            << "count=int 7; view=text \"decisions\"";
        QTest::newRow("34") << E::todoChecked(true) << "todo_checked" << "done=bool true";
        QTest::newRow("35") << E::meetingPinned(false) << "meeting_pinned" << "on=bool false";
        QTest::newRow("36") << E::meetingRenamed() << "meeting_renamed" << "";
        QTest::newRow("37") << E::meetingDeleted() << "meeting_deleted" << "";
        QTest::newRow("38") << E::speakerNamed(ANamePick::merge, true, false) << "speaker_named"
                            << "line_only=bool true; live=bool false; pick=text \"merge\"";
        QTest::newRow("39") << E::textSizeChanged(145) << "text_size_changed" << "percent=int 145";
    }
    // The last comparison ties the tag to the zero-based case index: row "13" needs caseIndex()
    // 12. A tag that is not a number converts to 0 and fails, since the index plus one is at least
    // 1.
    void catalogue() {
        QFETCH(AnalyticsEvent, event);
        QFETCH(QString, name);
        QFETCH(QString, properties);
        QCOMPARE(event.name(), name);
        QCOMPARE(render(event.properties()), properties);
        // The row number is the case's place in the catalogue.
        QCOMPARE(static_cast<int>(event.caseIndex()) + 1, QString(QTest::currentDataTag()).toInt());
    }

    void catalogueShape() {
        // catalogue() checks just the rows it is given, so an event added without a row would go
        // unnoticed there. This fixed count fails instead, and has to be raised together with the
        // new row.
        QCOMPARE(AnalyticsEvent::caseCount, std::size_t(39));
    }

    void minutesRoundToOneDecimalHalvesAway_data() {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<double>("sent");
        QTest::newRow("12.34") << 12.34 << 12.3;
        // 2.25 is exact in binary and lies right between 2.2 and 2.3, so rounding halves to the
        // even digit would give 2.2 and fail this row.
        QTest::newRow("2.25") << 2.25 << 2.3;
        QTest::newRow("0.05") << 0.05 << 0.1;
        QTest::newRow("0.04") << 0.04 << 0.0;
        QTest::newRow("0") << 0.0 << 0.0;
    }
    void minutesRoundToOneDecimalHalvesAway() {
        QFETCH(double, minutes);
        QFETCH(double, sent);
        // Only minutes matters here; the other arguments are fillers.
        const auto props =
            E::meetingEnded(AMode::remote, false, minutes, 0, 0, 0, 0, 0, 0, 0, AEndReason::user).properties();
        // The kind is checked as well as the number, so a whole value such as 0 must still go out
        // as a double and not turn into an int.
        QCOMPARE(props.value("minutes").kind(), AnalyticsValue::Kind::Double);
        // QCOMPARE allows doubles a tiny relative difference, so 12.3 need not match to the last
        // bit. For the rows expecting 0.0 that tolerance shrinks to nothing.
        QCOMPARE(props.value("minutes").toDouble(), sent);
    }

    void equalityLooksAtEveryPayloadValue() {
        // Varies the minutes alone, so a difference between two results can come from no other
        // value.
        auto ended = [](double minutes) {
            return E::meetingEnded(AMode::remote, false, minutes, 1, 1, 1, 0, 2, 2, 0, AEndReason::user);
        };
        QVERIFY(ended(3.0) == ended(3.0));
        QVERIFY(!(ended(3.0) == ended(3.01)));  // even though both go out as 3.0
        // Neither event carries properties, so the case alone has to tell them apart.
        QVERIFY(!(E::meetingDeleted() == E::meetingRenamed()));
        QVERIFY(E::todoChecked(true) == E::todoChecked(true));
        // The kind is part of a value's identity: int 1 and double 1 differ although the numbers
        // are equal, and so do the text "true" and the bool true below.
        QVERIFY(!(AnalyticsValue::ofInt(1) == AnalyticsValue::ofDouble(1)));
        QVERIFY(!(AnalyticsValue::ofText("true") == AnalyticsValue::ofBool(true)));
    }

    void rawValuesAreExact_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("account");  // -1: nothing
        QTest::newRow("active") << "active" << int(AAccount::active);
        // "none" is a real account value and parses to an enumerator; it is not the same as a
        // failed parse, which the rows marked -1 stand for.
        QTest::newRow("none") << "none" << int(AAccount::none);
        // From here on the rows show that parsing neither folds case nor trims spaces, and that
        // unknown or empty text gives no value instead of a default.
        QTest::newRow("other case") << "Active" << -1;
        QTest::newRow("space") << "active " << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("unknown") << "suspended" << -1;
    }
    void rawValuesAreExact() {
        QFETCH(QString, raw);
        QFETCH(int, account);
        const auto parsed = fromRaw<AAccount>(raw);
        // Presence is compared first, and the value is read only when there is one, so a row with
        // -1 ends after the first comparison. This relies on the enumerators used having
        // non-negative integer values.
        QCOMPARE(parsed.has_value(), account >= 0);
        if (parsed)
            QCOMPARE(int(*parsed), account);
    }

    void everyEnumerationRoundTrips() {
        // The tag argument serves only to pass the enumeration's type; its value is ignored. A
        // failing QCOMPARE returns from this lambda, not from the test slot, so the enumerations
        // after it are still checked.
        auto check = [](auto tag, int count) {
            using En = decltype(tag);
            const auto all = allCases<En>();
            QCOMPARE(int(all.size()), count);
            // A case listed twice in allCases() would pass the round trip both times; the set then
            // ends up smaller than the count and exposes it.
            QSet<QString> seen;
            for (En e : all) {
                QCOMPARE(fromRaw<En>(rawValue(e)), std::optional<En>(e));
                seen.insert(rawValue(e));
            }
            QCOMPARE(int(seen.size()), count);
        };
        // The counts are written out by hand on purpose of comparison: adding or removing an
        // enumerator fails here until its number is changed too.
        check(AMode{}, 2);
        check(AStep{}, 6);
        check(ATrigger{}, 5);
        check(AEndReason{}, 3);
        check(AOrigin{}, 3);
        check(APlace{}, 4);
        check(ACardPlace{}, 2);
        check(AUpdatePlace{}, 3);
        check(ACardSource{}, 6);
        check(ACardAction{}, 4);
        check(ASignOut{}, 3);
        check(ASignInWith{}, 3);
        check(AUnanswered{}, 3);
        check(ANotesFrom{}, 3);
        check(AExport{}, 3);
        check(AExportPart{}, 4);
        check(ASideView{}, 3);
        check(ANamePick{}, 3);
        check(AKeptBy{}, 4);
        check(ASettingsPage{}, 6);
        check(ASetting{}, 9);
        check(ASettingValue{}, 8);
        check(ACleared{}, 3);
        check(AAccount{}, 4);
        check(AErrorKind{}, 7);
        check(ChunksBucket{}, 4);
        // A round trip holds for whatever text is used on both sides, so a changed string would
        // pass it. These two literals fix the actual text.
        QCOMPARE(rawValue(ASettingValue::days30), QString("30d"));
        QCOMPARE(rawValue(ChunksBucket::over100k), QString("100k+"));
    }

    void chunksBucketBoundaries_data() {
        QTest::addColumn<qint64>("chunks");
        QTest::addColumn<QString>("bucket");
        // The rows sit on both sides of each limit and show that a lower limit belongs to its own
        // bucket: 999 is "<1k", 1000 is already "1k-10k". The casts are needed because a plain int
        // would not match the column's qint64 type.
        QTest::newRow("0") << qint64(0) << "<1k";
        QTest::newRow("999") << qint64(999) << "<1k";
        QTest::newRow("1000") << qint64(1000) << "1k-10k";
        QTest::newRow("9999") << qint64(9999) << "1k-10k";
        QTest::newRow("10000") << qint64(10000) << "10k-100k";
        QTest::newRow("99999") << qint64(99999) << "10k-100k";
        QTest::newRow("100000") << qint64(100000) << "100k+";
    }
    void chunksBucketBoundaries() {
        QFETCH(qint64, chunks);
        QFETCH(QString, bucket);
        QCOMPARE(rawValue(chunksBucket(chunks)), bucket);
    }

    // An error shown is counted by who failed, the same on every road (a meeting, a question,
    // a sync of any source): a certificate or a proxy that stopped the request, or an address
    // no name server knows, is the network's; the service's own answers (its status, a page
    // in its place, what cannot be read) are the service's, "down".
    void errorKindsAreCountedByWhoFailed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("counted");
        // These kinds are counted under their own names; there are as many of them as AErrorKind
        // has cases, seven.
        for (const char* kind : {"key", "credit", "network", "busy", "down", "model", "engine"})
            QTest::newRow(kind) << kind << kind;
        for (const char* kind : {"certificate", "proxy_certificate", "proxy_auth", "proxy_denied", "proxy_refused",
                                 "proxy_unusable", "unresolved"})
            QTest::newRow(kind) << kind << "network";
        // "down" is also the fallback for text that is not recognised, including the empty string.
        // "Network" lands here because matching is case-sensitive. The "none" is only a readable
        // tag for the empty row; the kind passed on stays empty.
        for (const char* kind : {"service", "web_page", "unreadable", "", "Network", "quota"})
            QTest::newRow(*kind ? kind : "none") << kind << "down";
    }
    void errorKindsAreCountedByWhoFailed() {
        QFETCH(QString, kind);
        QFETCH(QString, counted);
        QCOMPARE(rawValue(countedErrorKind(kind)), counted);
    }
};

VELMO_TEST_CLASS(AnalyticsEventTest)
#include "AnalyticsEventTest.moc"
