/*
 * Lets an analytics event out only if its name is known, and strips from it every property whose
 * key is not on an allow-list. The list of names and part of the list of keys are read off the
 * sample events, so an event gets through only once a sample of it stands here. filter ties the
 * parts together: it checks the name first, then copies the properties found in the union of the
 * three key sets.
 */
#include "analytics/AnalyticsFilter.h"

namespace velmo {

// The sets below use only each sample's name and property keys, so the argument values carry no
// meaning there, and repeated samples collapse. A key that an event carried only for certain
// arguments would need a sample built with such arguments.
const QList<AnalyticsEvent>& AnalyticsFilter::allSamples() {
    using E = AnalyticsEvent;
    // Function-local statics are built once, safely, even when several threads arrive.
    static const QList<AnalyticsEvent> samples{
        E::appOpened(false, false),
        E::appUpdated({}, {}),
        E::onboardingStepCompleted(AStep::welcome, false),
        E::onboardingFinished(0, false),
        E::onboardingRestarted(),
        E::signedIn(AAccount::none, ASignInWith::google),
        E::signedOut(ASignOut::user),
        E::githubConnected(),
        E::notionConnected(),
        E::linearConnected(),
        E::gdriveConnected(),
        E::syncStarted(false, false),
        E::indexReady(false, ChunksBucket::under1k, 0),
        E::modelDownloaded(false, 0),
        E::meetingStarted(AMode::inPerson, ATrigger::hotkey, false, false, false),
        E::meetingEnded(AMode::inPerson, false, 0, 0, 0, 0, 0, 0, 0, 0, AEndReason::user),
        E::meetingEndHeard(),
        E::meetingEndKept(AKeptBy::button),
        E::askSubmitted(false, false),
        E::answerShown(AOrigin::voice, 0, 0, 0, 0, 0, 0, 0, false, false, false),
        E::questionUnanswered(AOrigin::voice, AUnanswered::noCards, false),
        E::cardOpened(ACardSource::repo, ACardAction::open, ACardPlace::island),
        E::errorShown(AErrorKind::key, APlace::meeting),
        E::meetingNotesOpened(ANotesFrom::afterMeeting, false),
        E::updateReady({}),
        E::updateRestartClicked(AUpdatePlace::main),
        E::updateFailed(),
        E::settingsOpened(ASettingsPage::general),
        E::settingChanged(ASetting::islandAlways, ASettingValue::on),
        E::dataCleared(ACleared::meetings),
        E::settingChanged(ASetting::meetingRetention, ASettingValue::forever),
        E::dataCleared(ACleared::people),
        E::notesExported(AExport::copy, AExportPart::page),
        E::notesRewritten(),
        E::collectedOpened(ASideView::todos, 0),
        E::todoChecked(false),
        E::meetingPinned(false),
        E::meetingRenamed(),
        E::meetingDeleted(),
        E::speakerNamed(ANamePick::typed, false, false),
        E::textSizeChanged(100),
    };
    return samples;
}

const QSet<QString>& AnalyticsFilter::eventNames() {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const auto& sample : allSamples())
            set.insert(sample.name());
        // No sample produces this name, so it is added by hand; without it filter would drop the
        // client's identify call.
        set.insert(QStringLiteral("$identify"));
        return set;
    }();
    return names;
}

// The keys of all samples are pooled, and which event a key came from is lost: filter accepts a
// key of one event on another as well.
const QSet<QString>& AnalyticsFilter::eventKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const auto& sample : allSamples()) {
            // Held in a local so that cbegin and cend below belong to the same object.
            const auto props = sample.properties();
            for (auto it = props.cbegin(); it != props.cend(); ++it)
                set.insert(it.key());
        }
        return set;
    }();
    return keys;
}

const QSet<QString>& AnalyticsFilter::sdkKeys() {
    static const QSet<QString> keys{
        "$app_build",        "$app_name",          "$app_namespace",   "$app_version",
        "$device_manufacturer", "$device_model",   "$device_name",     "$device_type",
        "$os_name",          "$os_version",        "$screen_height",   "$screen_width",
        "$locale",           "$timezone",          "$network_wifi",    "$network_cellular",
        "$is_emulator",      "$lib",               "$lib_version",     "$session_id",
        "$groups",           "$process_person_profile", "$anon_distinct_id", "distinct_id",
        "token",             "$is_identified",     "$device_id",
    };
    return keys;
}

const QSet<QString>& AnalyticsFilter::commonKeys() {
    static const QSet<QString> keys{"build", "account"};
    return keys;
}

// Keys are compared exactly and values are copied unchanged. An accepted event with no allowed key
// yields an empty object, which still means send; only an unknown name yields nullopt.
std::optional<QJsonObject> AnalyticsFilter::filter(const QString& event, const QJsonObject& properties) {
    if (!eventNames().contains(event))
        return std::nullopt;
    // Joined once, at the first accepted event, and reused for later calls.
    static const QSet<QString> allowed = sdkKeys() + commonKeys() + eventKeys();
    QJsonObject kept;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        if (allowed.contains(it.key()))
            kept.insert(it.key(), it.value());
    return kept;
}

}  // namespace velmo
