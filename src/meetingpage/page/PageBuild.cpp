#include "meetingpage/page/PageBuild.h"

#include <algorithm>

#include "meetingpage/page/PageText.h"
#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/TranscriptRow.h"
#include "meetingpage/transcript/TranscriptText.h"
#include "meetingpage/window/QuestionAsker.h"
#include "meetingpage/window/QuestionLists.h"
#include "meetingpage/window/TodoLine.h"

namespace velmo {

PageBuild::Made PageBuild::make(const std::atomic<bool>* stop) const {
    Made made;
    const SavedMeeting& m = meeting;
    const SavedMeeting::SpeakerFacts facts = m.speakerFacts();
    for (const SavedMeeting::Attendee& a : facts.attendees)
        made.attendees.append(QVariantMap{{"key", a.key},
                                          {"name", a.name},
                                          {"share", a.share},
                                          {"mark", SavedMeeting::speakerMark(a.name, a.key)},
                                          {"color", m.speakerColor(a.key, known, facts)},
                                          {"grey", a.name == a.key}});
    headRows(made.rows, facts);
    transcriptRows(made, facts, stop);
    return made;
}

void PageBuild::headRows(QList<PageRows::Row>& rows, const SavedMeeting::SpeakerFacts& facts) const {
    const SavedMeeting& m = meeting;
    rows.append({QStringLiteral("header"), QStringLiteral("header"), {}});
    if (live && notesOn)
        rows.append({QStringLiteral("liveNote"), QStringLiteral("liveNote"), {}});

    if (!live && repairing) {
        // Its notes wait for the repair, which says whether any are written: nothing is now.
        rows.append({QStringLiteral("notes"), QStringLiteral("notes"),
                     {{"state", QStringLiteral("repairing")}, {"line", SavedMeeting::repairingText()}}});
    } else if (!live) {
        const bool showsLedger = m.notes == SavedMeeting::Notes::done && PageText::showsLedger(m.ledger);
        const bool shows = m.notes == SavedMeeting::Notes::waiting || m.notes == SavedMeeting::Notes::failed ||
                           (m.notes == SavedMeeting::Notes::done && (!m.summary.isEmpty() || showsLedger));
        if (shows) {
            QVariantList groups;
            for (const auto& [kind, heading] : PageText::ledgerGroups()) {
                QVariantList entries;
                for (int i = 0; i < m.ledger.size(); ++i) {
                    const LedgerEntry& e = m.ledger.at(i);
                    if (e.kind != kind)
                        continue;
                    entries.append(QVariantMap{{"index", i}, {"text", e.text}, {"done", e.done},
                                               {"meta", TodoLine::meta(m, e)}});
                }
                if (!entries.isEmpty())
                    groups.append(QVariantMap{{"kind", kind}, {"heading", heading}, {"entries", entries}});
            }
            rows.append({QStringLiteral("notes"), QStringLiteral("notes"),
                         {{"state", SavedMeeting::rawValue(m.notes)},
                          {"summary", m.summary},
                          {"showsLedger", showsLedger},
                          {"groups", groups},
                          {"failure", PageText::failureText(m)},
                          {"canRewrite", !m.transcript.isEmpty()}}});
        }
    }

    auto questionRows = [&](const QString& kind, const QList<SavedQuestion>& list) {
        if (list.isEmpty())
            return;
        rows.append({kind + QStringLiteral("Heading"), kind + QStringLiteral("Heading"), {{"count", list.size()}}});
        for (int i = 0; i < list.size(); ++i) {
            const SavedQuestion& q = list.at(i);
            QVariantMap v{{"id", q.id},
                          {"question", q.question},
                          {"asker", QuestionAsker::line(m, q, known, calendar, &facts).values()},
                          {"last", i == list.size() - 1}};
            if (kind == QLatin1String("answer")) {
                QVariantList chips;
                for (int c = 0; c < q.cards.size(); ++c) {
                    const Card& card = q.cards.at(c);
                    chips.append(QVariantMap{{"n", c + 1},
                                             {"kind", card.kind},
                                             {"path", card.path},
                                             {"title", card.title},
                                             {"symbol", card.symbol().value_or(QString())},
                                             {"dimmed", PageText::chipDimmed(q, card)}});
                }
                v.insert("answer", q.answer.value_or(QString()));
                v.insert("hasAnswer", q.answer.has_value());
                // While the repair runs nothing is looked for.
                v.insert("status", PageText::answerStatus(q, live, repairing ? SavedMeeting::Notes::failed : m.notes));
                v.insert("chips", chips);
            }
            rows.append({kind, kind + QLatin1Char(':') + q.id, v});
        }
    };
    questionRows(QStringLiteral("answer"), QuestionLists::found(m.questions));
    questionRows(QStringLiteral("kept"), QuestionLists::kept(m.questions));
    questionRows(QStringLiteral("missing"), QuestionLists::missing(m.questions));
}

void PageBuild::transcriptRows(Made& made, const SavedMeeting::SpeakerFacts& facts, const std::atomic<bool>* stop) const {
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const SavedMeeting& m = meeting;
    // Stretches Velmo heard but could not transcribe show also without a recording to
    // play them from: they may be all a meeting holds.
    const QList<AudioSpan> unheard = m.unheard.value_or(QList<AudioSpan>{});
    if (m.transcript.isEmpty() && unheard.isEmpty())
        return;
    QList<PageRows::Row>& rows = made.rows;
    rows.append({QStringLiteral("transcriptHeading"), QStringLiteral("transcriptHeading"), {{"note", headingNote}}});
    const SavedMeeting::AnswerIndex answers = m.answerIndex();
    auto time = [&](const QDateTime& at) { return SavedMeeting::format(QStringLiteral("a h:mm"), at, calendar); };
    auto lineValues = [&](const TranscriptLine& line) {
        return flow ? WordTokens::value(line) : QVariantMap{{"key", line.key}, {"text", line.text}};
    };
    auto preview = [&](const TranscriptLine& line) {
        const auto answer = m.foundAnswer(line, answers);
        return answer ? SavedMeeting::answerStart(*answer, 24) : QString();
    };
    auto unheardRow = [&](const AudioSpan& span, const QString& listKey) {
        rows.append({QStringLiteral("unheard"), QStringLiteral("unheard:") + listKey,
                     {{"start", span.start}, {"end", span.end}, {"label", TranscriptText::unheardLabel(span)}}});
    };

    const bool people = std::any_of(m.transcript.cbegin(), m.transcript.cend(),
                                    [](const TranscriptLine& l) { return l.voice.has_value(); });
    if (!people) {
        const QList<TranscriptRow> list = TranscriptRow::rows(m.transcript, unheard);
        rows.reserve(rows.size() + list.size());
        for (int i = 0; i < list.size() && !stopped(); ++i) {
            const TranscriptRow& row = list.at(i);
            if (!row.isLine()) {
                unheardRow(row.unheard(), row.listKey(i));
                continue;
            }
            const TranscriptLine& line = row.line();
            QVariantMap v = lineValues(line);
            v.insert("time", time(line.at));
            v.insert("question", line.question);
            v.insert("answer", preview(line));
            rows.append({QStringLiteral("line"), QStringLiteral("line:") + line.key, v});
        }
        return;
    }
    made.pieces = memo.find(m, unheard);
    if (!made.pieces) {
        made.pieces = transcriptPieces(m, unheard);
        made.grouped = true;
    }
    const QList<TranscriptPiece>& list = *made.pieces;
    rows.reserve(rows.size() + list.size());
    for (int i = 0; i < list.size() && !stopped(); ++i) {
        const TranscriptPiece& piece = list.at(i);
        if (!piece.isTurn()) {
            unheardRow(piece.unheard(), piece.listKey(i));
            continue;
        }
        const SavedMeeting::Turn& turn = piece.turn();
        const SavedMeeting::TurnLook look = m.turnLook(turn, known, facts);
        const QString name = turn.name.value_or(QString());
        const std::optional<NamerTarget> target = editing ? m.namerTarget(turn, facts) : std::nullopt;
        QVariantList lines;
        QStringList texts;
        QVariantList found;
        for (const TranscriptLine& line : turn.lines) {
            lines.append(lineValues(line));
            texts.append(line.text);
            const QString answer = preview(line);
            if (!answer.isEmpty())
                found.append(QVariantMap{{"key", line.key}, {"preview", answer}});
        }
        rows.append({QStringLiteral("turn"), QStringLiteral("turn:") + piece.listKey(i),
                     {{"turnKey", QStringLiteral("turn ") + piece.id()},
                      {"hasName", turn.name.has_value()},
                      {"name", name},
                      {"mark", SavedMeeting::speakerMark(name, look.key)},
                      {"color", look.color},
                      {"grey", look.key.has_value() && *look.key == name},
                      {"time", time(turn.at)},
                      {"question", turn.question},
                      {"text", texts.join(QLatin1Char(' '))},
                      {"lines", lines},
                      {"answers", found},
                      {"editable", target.has_value()},
                      {"targetKey", target ? target->key : QString()},
                      {"targetLines", target ? target->lines : QStringList()}}});
    }
}

}  // namespace velmo
