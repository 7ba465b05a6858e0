/*
 * Decodes the engine's index report from the outside in. The top-level reader requires only the
 * chunk count and the refresh object, and passes refresh and each source object that is present to
 * the nested type's own reader. Other values stay optional, so "not reported" is never turned into
 * zero or false here. That difference also counts in the defaulted comparisons, which reach down
 * through all the nested types.
 */
#include "engine/replies/IndexState.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

// Both counts are required once a progress object exists. They are stored as sent: nothing here
// checks that done stays within total or that total is above zero, so code that divides must check
// for itself.
IndexState::Refresh::Progress IndexState::Refresh::Progress::fromJson(const QJsonObject& o) {
    return Progress{requireInt(o, QStringLiteral("done")), requireInt(o, QStringLiteral("total"))};
}

// Only state is required. An idle refresh can therefore arrive with nothing else, and the error
// fields are read whatever the state says.
IndexState::Refresh IndexState::Refresh::fromJson(const QJsonObject& o) {
    Refresh r;
    r.state = requireString(o, QStringLiteral("state"));
    r.step = optString(o, QStringLiteral("step"));
    // Left unset when no progress is sent, which a reader can tell apart from 0 of 0.
    if (auto progress = optObject(o, QStringLiteral("progress")))
        r.progress = Progress::fromJson(*progress);
    r.embedded = optInt(o, QStringLiteral("embedded"));
    r.error = optString(o, QStringLiteral("error"));
    r.errorKind = optString(o, QStringLiteral("errorKind"));
    r.errorHost = optString(o, QStringLiteral("errorHost"));
    r.errorDetail = optString(o, QStringLiteral("errorDetail"));
    // An absent list stays unset and compares unequal to an empty one.
    r.warnings = EngineDecoder::optStringList(o, QStringLiteral("warnings"));
    r.partial = optBool(o, QStringLiteral("partial"));
    return r;
}

IndexState::SampleInfo::Question IndexState::SampleInfo::Question::fromJson(const QJsonObject& o) {
    return Question{requireString(o, QStringLiteral("text")), optString(o, QStringLiteral("use"))};
}

// Both keys are required, so a sample that is not ready must still send its questions list.
IndexState::SampleInfo IndexState::SampleInfo::fromJson(const QJsonObject& o) {
    SampleInfo s;
    s.ready = requireBool(o, QStringLiteral("ready"));
    s.questions = EngineDecoder::requireObjectList<Question>(o, QStringLiteral("questions"));
    return s;
}

// Only connected is required; the remaining fields are read even when it is false, so details of a
// lost connection are kept if sent.
IndexState::NotionInfo IndexState::NotionInfo::fromJson(const QJsonObject& o) {
    NotionInfo n;
    n.connected = requireBool(o, QStringLiteral("connected"));
    n.workspace = optString(o, QStringLiteral("workspace"));
    n.refused = optBool(o, QStringLiteral("refused"));
    n.pages = optInt(o, QStringLiteral("pages"));
    n.fetchedAt = optString(o, QStringLiteral("fetchedAt"));
    return n;
}

IndexState::LinearInfo IndexState::LinearInfo::fromJson(const QJsonObject& o) {
    LinearInfo l;
    l.connected = requireBool(o, QStringLiteral("connected"));
    l.workspace = optString(o, QStringLiteral("workspace"));
    l.refused = optBool(o, QStringLiteral("refused"));
    l.issues = optInt(o, QStringLiteral("issues"));
    l.teams = optInt(o, QStringLiteral("teams"));
    l.fetchedAt = optString(o, QStringLiteral("fetchedAt"));
    l.errorKind = optString(o, QStringLiteral("errorKind"));
    l.lostSince = optString(o, QStringLiteral("lostSince"));
    return l;
}

// Follows the same pattern as the Linear reader, with initialDone added. Times stay as text here;
// no date is parsed or checked.
IndexState::GDriveInfo IndexState::GDriveInfo::fromJson(const QJsonObject& o) {
    GDriveInfo g;
    g.connected = requireBool(o, QStringLiteral("connected"));
    g.account = optString(o, QStringLiteral("account"));
    g.refused = optBool(o, QStringLiteral("refused"));
    g.files = optInt(o, QStringLiteral("files"));
    g.drives = optInt(o, QStringLiteral("drives"));
    g.fetchedAt = optString(o, QStringLiteral("fetchedAt"));
    g.initialDone = optBool(o, QStringLiteral("initialDone"));
    g.errorKind = optString(o, QStringLiteral("errorKind"));
    g.lostSince = optString(o, QStringLiteral("lostSince"));
    return g;
}

IndexState IndexState::fromJson(const QJsonObject& o) {
    IndexState s;
    s.chunks = requireInt(o, QStringLiteral("chunks"));
    s.commit = optString(o, QStringLiteral("commit"));
    s.builtAt = optString(o, QStringLiteral("builtAt"));
    // The field is not optional, so the object is required even when no refresh is running.
    s.refresh = Refresh::fromJson(requireObject(o, QStringLiteral("refresh")));
    // An unset count and a count of 0 compare unequal, so a report that first gains files = 0
    // counts as a change.
    s.files = optInt(o, QStringLiteral("files"));
    s.githubItems = optInt(o, QStringLiteral("githubItems"));
    s.bytes = optInt(o, QStringLiteral("bytes"));
    s.repo = optString(o, QStringLiteral("repo"));
    s.branch = optString(o, QStringLiteral("branch"));
    s.symbolsMissing = optInt(o, QStringLiteral("symbolsMissing"));
    s.githubLogin = optString(o, QStringLiteral("githubLogin"));
    s.connected = optBool(o, QStringLiteral("connected"));
    s.cleared = optBool(o, QStringLiteral("cleared"));
    s.githubLost = optBool(o, QStringLiteral("githubLost"));
    s.modelReady = optBool(o, QStringLiteral("modelReady"));
    // Each source is set only when its object is present. An unset notion therefore differs from a
    // notion whose connected is false, and callers must test the optional before reading it.
    if (auto sample = optObject(o, QStringLiteral("sample")))
        s.sample = SampleInfo::fromJson(*sample);
    if (auto notion = optObject(o, QStringLiteral("notion")))
        s.notion = NotionInfo::fromJson(*notion);
    if (auto linear = optObject(o, QStringLiteral("linear")))
        s.linear = LinearInfo::fromJson(*linear);
    if (auto gdrive = optObject(o, QStringLiteral("gdrive")))
        s.gdrive = GDriveInfo::fromJson(*gdrive);
    return s;
}

}  // namespace velmo
