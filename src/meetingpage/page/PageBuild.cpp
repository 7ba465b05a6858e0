/*
 * Turns the meeting copy held in a PageBuild into the ordered rows of its page and the chips for
 * its speakers. `make` works out the speaker facts once, then hands them to the head rows and the
 * transcript rows, which append to one list, so the order of those calls is the order on the page.
 * Transcript text is cut into bounded parts first, and each part then becomes a row whose key
 * stays the same between builds where it can. The static helpers work on rows already made, to
 * show or find the line saying the transcript is coming.
 */
#include "meetingpage/page/PageBuild.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>

#include "meetingpage/page/PageText.h"
#include "meetingpage/playback/WordLayout.h"
#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/TranscriptRow.h"
#include "meetingpage/transcript/TranscriptText.h"
#include "meetingpage/transcript/TurnParts.h"
#include "meetingpage/window/QuestionAsker.h"
#include "meetingpage/window/QuestionLists.h"
#include "meetingpage/window/TodoLine.h"

namespace velmo {

// A null `stop` means the build runs to its end. A stopped build returns whatever it holds so far
// and does not mark it as partial, so the caller has to look at its own flag before using the
// result.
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
    // Relaxed order is enough here: the flag only asks the build to end and publishes no other
    // data that must be seen with it.
    if (stop && stop->load(std::memory_order_relaxed))
        return made;
    headRows(made.rows, facts);
    transcriptRows(made, facts, stop);
    return made;
}

// Live and saved pages part ways here: a live page can get the live note and gets no notes row,
// while on a saved page a running repair comes before whatever state the notes are in. The
// question sections follow in both cases.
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
        // Finished notes with an empty summary and no ledger to show leave no row at all, rather
        // than an empty section. Waiting and failed notes get a row even when they hold no text,
        // since their state is itself what is shown.
        const bool shows = m.notes == SavedMeeting::Notes::waiting || m.notes == SavedMeeting::Notes::failed ||
                           (m.notes == SavedMeeting::Notes::done && (!m.summary.isEmpty() || showsLedger));
        if (shows) {
            QVariantList groups;
            // The groups follow the order of `ledgerGroups`, not that of the ledger, and an entry
            // of a kind not listed there is left out.
            for (const auto& [kind, heading] : PageText::ledgerGroups()) {
                QVariantList entries;
                for (int i = 0; i < m.ledger.size(); ++i) {
                    const LedgerEntry& e = m.ledger.at(i);
                    if (e.kind != kind)
                        continue;
                    // `index` is the entry's place in the whole ledger, not in its group: with
                    // kinds a, b, a, the group for a holds the indexes 0 and 2. Numbering within
                    // the group would point at the wrong entry.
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

    // Makes one section from one list: a heading row with the count, then a row for each question.
    // `kind` names the rows and starts their keys, so "kept" gives "keptHeading" and "kept:" with
    // the question's id. PageRows matches old rows to new by key and kind, so both must stay the
    // same from build to build.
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
                // An absent answer and an empty one both become an empty string in `answer`; this
                // flag keeps them apart.
                v.insert("hasAnswer", q.answer.has_value());
                // While the repair runs nothing is looked for.
                v.insert("status", PageText::answerStatus(q, live, repairing ? SavedMeeting::Notes::failed : m.notes));
                v.insert("chips", chips);
            }
            rows.append({kind, kind + QLatin1Char(':') + q.id, v});
        }
    };
    // The order of these three calls is the order of the sections on the page.
    questionRows(QStringLiteral("answer"), QuestionLists::found(m.questions));
    questionRows(QStringLiteral("kept"), QuestionLists::kept(m.questions));
    questionRows(QStringLiteral("missing"), QuestionLists::missing(m.questions));
}

// The heading comes first and the loading line last; `meanwhile` takes the last row of this list
// as the line to insert, so another row added at the end would be inserted in its place.
QList<PageRows::Row> PageBuild::comingRows(const QString& note) {
    return {{QStringLiteral("transcriptHeading"), QStringLiteral("transcriptHeading"), {{"note", note}}},
            {QStringLiteral("transcriptLoading"), QStringLiteral("transcriptLoading"), {}}};
}

// From header, transcriptHeading, turn this makes header, transcriptHeading, transcriptLoading,
// turn. A heading already shown keeps its own note; `note` is used only where the heading has to
// be added.
QList<PageRows::Row> PageBuild::meanwhile(QList<PageRows::Row> shown, const QString& note) {
    // The predicate refers to the string it was given instead of copying it, so that string has to
    // outlive the search.
    auto kindIs = [](const QString& kind) { return [&kind](const PageRows::Row& r) { return r.kind == kind; }; };
    const QString heading = QStringLiteral("transcriptHeading");
    const QString loading = QStringLiteral("transcriptLoading");
    // Makes a second call harmless: rows that already say the transcript is coming are returned as
    // they are, without another such line.
    if (std::any_of(shown.cbegin(), shown.cend(), kindIs(loading)))
        return shown;
    const auto at = std::find_if(shown.cbegin(), shown.cend(), kindIs(heading));
    if (at == shown.cend()) {
        // No transcript shown: nothing of it stands under the rows above.
        shown.removeIf([](const PageRows::Row& r) { return transcriptKind(r.kind); });
        return shown + comingRows(note);
    }
    shown.insert(std::distance(shown.cbegin(), at) + 1, comingRows(note).constLast());
    return shown;
}

// The outer optional says whether the transcript's place was found, the inner one whether a line
// is still to be inserted there. With header at 0, transcriptHeading at 1 and a turn at 2, the
// answer is 2.
std::optional<std::optional<int>> PageBuild::comingLineAt(const QList<PageRows::Row>& shown) {
    // The transcript's rows come last on the page, under its heading.
    for (int i = 0; i < shown.size(); ++i) {
        const QString& kind = shown.at(i).kind;
        if (kind == QLatin1String("transcriptLoading"))
            return std::optional<int>();
        if (kind != QLatin1String("transcriptHeading"))
            continue;
        if (i + 1 < shown.size() && shown.at(i + 1).kind == QLatin1String("transcriptLoading"))
            return std::optional<int>();
        // When the heading is the last row this equals the number of rows, which is a valid place
        // to insert at the end.
        return std::optional<int>(i + 1);
    }
    return std::nullopt;
}

// Has to name each kind that `transcriptRows` and `comingRows` append. One left out would stay
// among the rows above when `meanwhile` clears the transcript.
bool PageBuild::transcriptKind(const QString& kind) {
    return kind == QLatin1String("transcriptHeading") || kind == QLatin1String("transcriptLoading") ||
           kind == QLatin1String("turn") || kind == QLatin1String("line") || kind == QLatin1String("unheard");
}

bool PageBuild::flowsLong(const PageBuild& build) {
    if (build.widths.turn <= 0 && build.widths.line <= 0)
        return false;
    // Word flows have the lower limit. With flows on, three lines of 2000 characters pass 5000 at
    // the third and the answer is true; as plain text their 6000 stay under 20000. The count ends
    // at the line that passes the limit, so a long transcript is not walked to its end.
    const qsizetype most = build.flow ? wordsAtOnce : flowAtOnce;
    qsizetype chars = 0;
    for (const TranscriptLine& line : build.meeting.transcript) {
        chars += line.text.size();
        if (chars > most)
            return true;
    }
    return false;
}

// Compares counts, not contents: 120 shown and 120 on disk keep the lines, 120 and 121 do not.
// With none shown the answer is false even if the file holds none either.
bool PageBuild::keepsShownLines(qsizetype shown, qsizetype onDisk, bool repairedSince) {
    return !repairedSince && shown > 0 && shown == onDisk;
}

// Takes one of three ways: the coming rows alone while lines are being read, rows of single lines
// when no line has a voice, or rows of turns grouped by voice. Only the last sets `made.pieces`.
void PageBuild::transcriptRows(Made& made, const SavedMeeting::SpeakerFacts& facts, const std::atomic<bool>* stop) const {
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const SavedMeeting& m = meeting;
    // Stretches Velmo heard but could not transcribe show also without a recording to
    // play them from: they may be all a meeting holds.
    const QList<AudioSpan> unheard = m.unheard.value_or(QList<AudioSpan>{});
    QList<PageRows::Row>& rows = made.rows;
    // The stretches left unheard go among the lines, once they are in.
    if (linesComing) {
        rows += comingRows(headingNote);
        return;
    }
    // Has to come after the `linesComing` test, where an empty transcript may only mean that its
    // lines are not read yet. Unheard stretches alone are enough for the heading to show.
    if (m.transcript.isEmpty() && unheard.isEmpty())
        return;
    if (linesAgain)
        rows += comingRows(headingNote);
    else
        rows.append({QStringLiteral("transcriptHeading"), QStringLiteral("transcriptHeading"), {{"note", headingNote}}});
    // Each pass over the whole transcript is long on a long page: a build no longer wanted
    // ends between them, as between two rows.
    if (stopped())
        return;
    const SavedMeeting::AnswerIndex answers = m.answerIndex();
    auto time = [&](const QDateTime& at) { return SavedMeeting::format(QStringLiteral("a h:mm"), at, calendar); };
    auto lineValues = [&](const TranscriptLine& line) {
        return flow ? WordTokens::value(line) : QVariantMap{{"key", line.key}, {"text", line.text}};
    };
    // An empty string means that no answer was found for the line; the turns below rely on that to
    // leave the line out of their answers.
    auto preview = [&](const TranscriptLine& line) {
        const auto answer = m.foundAnswer(line, answers);
        return answer ? SavedMeeting::answerStart(*answer, 24) : QString();
    };
    auto unheardRow = [&](const AudioSpan& span, const QString& listKey) {
        rows.append({QStringLiteral("unheard"), QStringLiteral("unheard:") + listKey,
                     {{"start", span.start}, {"end", span.end}, {"label", TranscriptText::unheardLabel(span)}}});
    };

    // A line or a turn of any length is shown in rows of a bounded text, one under the other:
    // each row is laid out on its own, so no row's making grows with one voice's length.
    // The first row of a turn or line shows its speaker, time and question tag; the answers
    // found come after its text, in the last rows.
    struct Cut {
        // The spans in these parts count characters of the line in plain text, but tokens of the
        // line in a word flow. A span from 3 to 7 covers items 3 to 6, the end being excluded.
        // `tokens` stays empty for plain text.
        QList<TurnParts::Part> parts;
        QList<QList<WordTokens::Token>> tokens;  // for the word flow
    };
    // The words' sizes for the word flow, measured once per build.
    QHash<QString, QSizeF> sizes;
    const qreal space = QFontMetricsF(widths.font).horizontalAdvance(QLatin1Char(' '));
    // `lines` and `texts` run in parallel, one text for each line, and a span's `line` indexes
    // both. A width of zero or less means it is not known, and the cut then goes by length alone.
    auto cut = [&](const QList<TranscriptLine>& lines, const QStringList& texts, qreal width) {
        Cut c;
        // Counts the single spaces that join the texts: three texts of 10, 20 and 30 characters
        // make 62. The test for an empty list keeps the length from starting at -1.
        qsizetype length = texts.isEmpty() ? 0 : texts.size() - 1;
        for (const QString& t : texts)
            length += t.size();
        // A text in several rows is cut where its lines end, once the page's width is known.
        const bool byWidth = length > TurnParts::limit && width > 0;
        // Set even while the width is unknown, since such a text was cut by length and needs its
        // rows made again once the width arrives. Once true it stays true for the rest of the
        // build.
        made.cutByWidth = made.cutByWidth || length > TurnParts::limit;
        if (!flow) {
            c.parts = byWidth ? TurnParts::plainAt(texts, LineCuts::plain(texts.join(QLatin1Char(' ')), widths.font,
                                                                          width, TurnParts::limit))
                              : TurnParts::plain(texts);
            return c;
        }
        QList<QList<int>> lengths;
        lengths.reserve(lines.size());
        c.tokens.reserve(lines.size());
        for (const TranscriptLine& line : lines) {
            c.tokens.append(WordTokens::tokens(line));
            QList<int> l;
            l.reserve(c.tokens.last().size());
            for (const WordTokens::Token& t : std::as_const(c.tokens.last()))
                l.append(int(t.text.size()));
            lengths.append(l);
        }
        if (!byWidth) {
            c.parts = TurnParts::tokens(lengths);
            return c;
        }
        // The words of all the lines go into one flat list, as the text flows across line ends,
        // and `counts` keeps how many belong to each line. Lines of 3 and 2 tokens give five
        // words, of which index 3 starts the second line.
        QList<QSizeF> words;
        QList<int> all;
        QList<int> counts;
        for (const QList<WordTokens::Token>& tokens : std::as_const(c.tokens)) {
            counts.append(int(tokens.size()));
            for (const WordTokens::Token& t : tokens) {
                // The text alone is enough as a key because one build measures with one font. The
                // size is copied out at once, as a later insert into the hash can invalidate the
                // iterator.
                auto at = sizes.constFind(t.text);
                if (at == sizes.cend())
                    at = sizes.insert(t.text, WordLayout::measure(t.text, widths.font));
                words.append(*at);
                all.append(int(t.text.size()));
            }
        }
        c.parts = TurnParts::tokensAt(counts, LineCuts::words(words, all, space, width, TurnParts::limit));
        return c;
    };
    // The lines a part shows, as its text (plain) and as its flow's lines.
    auto partLines = [&](const QList<TranscriptLine>& lines, const QStringList& texts, const Cut& c,
                         const TurnParts::Part& part) {
        QVariantList out;
        out.reserve(part.size());
        for (const TurnParts::Span& s : part) {
            const TranscriptLine& line = lines.at(s.line);
            if (!flow) {
                out.append(QVariantMap{{"key", line.key}, {"text", texts.at(s.line).mid(s.from, s.to - s.from)}});
                continue;
            }
            const QList<WordTokens::Token>& all = c.tokens.at(s.line);
            out.append(s.from == 0 && s.to == all.size() ? WordTokens::value(line)
                                                          : WordTokens::piece(line.key, all, s.from, s.to));
        }
        return out;
    };
    // A line shown whole gives its own text, not its tokens joined again, so its spacing is kept
    // as it was. A piece of a line has its words joined by single spaces.
    auto partText = [&](const QStringList& texts, const Cut& c, const TurnParts::Part& part) {
        if (!flow)
            return TurnParts::text(texts, part);
        QStringList pieces;
        for (const TurnParts::Span& s : part) {
            QStringList words;
            for (int j = s.from; j < s.to; ++j)
                words.append(c.tokens.at(s.line).at(j).text);
            pieces.append(s.from == 0 && s.to == c.tokens.at(s.line).size() ? texts.at(s.line)
                                                                             : words.join(QLatin1Char(' ')));
        }
        return pieces.join(QLatin1Char(' '));
    };
    // How many rows the parts and `answers` answers take: the first answers join the last
    // part, the rest have rows of their own.
    auto rowCount = [](const QList<TurnParts::Part>& parts, qsizetype answers) {
        // Rounds the answers left over up to whole rows. If a row took 4, then 3 parts with 9
        // answers would leave 5 over, needing 2 more rows, 5 in all. With few answers `max` keeps
        // the remainder from going below zero.
        const qsizetype extra = std::max<qsizetype>(0, answers - TurnParts::answersPerRow);
        return int(parts.size() + (extra + TurnParts::answersPerRow - 1) / TurnParts::answersPerRow);
    };
    auto answersOf = [](const QVariantList& all, int row, int textRows) {
        // Has to agree with `rowCount`: in that same example row 2, the last with text, starts at
        // answer 0, row 3 at 4 and row 4 at 8. Rows before the last part get none.
        const int from = row < textRows - 1 ? -1 : (row - (textRows - 1)) * TurnParts::answersPerRow;
        return from < 0 ? QVariantList{} : all.mid(from, TurnParts::answersPerRow);
    };
    auto partKey = [](const QString& key, int row) {
        // The first row keeps the bare key and later ones add "~1", "~2" and so on, so a text cut
        // into more or fewer rows than before still has its first row recognised by the list.
        return row == 0 ? key : key + QLatin1Char('~') + QString::number(row);
    };

    // A single line with a voice is enough to show the whole transcript as turns.
    const bool people = std::any_of(m.transcript.cbegin(), m.transcript.cend(),
                                    [](const TranscriptLine& l) { return l.voice.has_value(); });
    if (stopped())
        return;
    if (!people) {
        const QList<TranscriptRow> list = TranscriptRow::rows(m.transcript, unheard, m.start);
        rows.reserve(rows.size() + list.size());
        for (int i = 0; i < list.size() && !stopped(); ++i) {
            const TranscriptRow& row = list.at(i);
            if (!row.isLine()) {
                unheardRow(row.unheard(), row.listKey(i));
                continue;
            }
            const TranscriptLine& line = row.line();
            const QString answer = preview(line);
            const QString key = QStringLiteral("line:") + line.key;
            // A line of exactly the limit stays one row, the same bound `cut` uses, so each line
            // that goes on to be cut is over it.
            if (line.text.size() <= TurnParts::limit) {
                QVariantMap v = lineValues(line);
                v.insert("time", time(line.at));
                v.insert("question", line.question);
                v.insert("answer", answer);
                rows.append({QStringLiteral("line"), key, v});
                continue;
            }
            const QList<TranscriptLine> one{line};
            const QStringList texts{line.text};
            const Cut c = cut(one, texts, line.question ? widths.tagged : widths.line);
            for (int p = 0; p < c.parts.size(); ++p) {
                // A part of one line is one piece of it.
                QVariantMap v = partLines(one, texts, c, c.parts.at(p)).constFirst().toMap();
                if (!flow)  // with the space that follows it: the rows read back as the line
                    v.insert("text", TurnParts::text(texts, c.parts.at(p)));
                const bool last = p == c.parts.size() - 1;
                v.insert("time", time(line.at));
                v.insert("question", line.question);
                v.insert("answer", last ? answer : QString());
                v.insert("part", p);
                v.insert("last", last);
                rows.append({QStringLiteral("line"), partKey(key, p), v});
            }
        }
        return;
    }
    // A grouping found in the memo leaves `grouped` false. Either way `made.pieces` is set from
    // here on, which the dereference below depends on.
    made.pieces = memo.find(m, unheard);
    if (!made.pieces) {
        made.pieces = transcriptPieces(m, unheard);
        made.grouped = true;
    }
    if (stopped())
        return;
    // Refers into `made.pieces`, so that must not be assigned again while the rows are being made.
    const QList<TranscriptPiece>& list = *made.pieces;
    rows.reserve(rows.size() + list.size());
    // The position of the next turn's first line in the transcript: the turns hold the
    // lines in their order.
    int lineAt = 0;
    for (int i = 0; i < list.size() && !stopped(); ++i) {
        const TranscriptPiece& piece = list.at(i);
        if (!piece.isTurn()) {
            // An unheard stretch holds no transcript line, so `lineAt` does not move for it.
            unheardRow(piece.unheard(), piece.listKey(i));
            continue;
        }
        const SavedMeeting::Turn& turn = piece.turn();
        const SavedMeeting::TurnLook look = m.turnLook(turn, known, facts);
        const QString name = turn.name.value_or(QString());
        // Without a target the row is not editable and carries -1, an empty key and a count of 0
        // in its target values.
        const std::optional<NamerTarget> target = editing ? m.namerTarget(turn, facts) : std::nullopt;
        QStringList texts;
        texts.reserve(turn.lines.size());
        // Collected over the whole turn, in line order, before any row is made, because the number
        // of answers helps decide the number of rows.
        QVariantList found;
        for (const TranscriptLine& line : turn.lines) {
            texts.append(line.text);
            const QString answer = preview(line);
            if (!answer.isEmpty())
                found.append(QVariantMap{{"key", line.key}, {"preview", answer}});
        }
        const Cut c = cut(turn.lines, texts, widths.turn);
        const int count = rowCount(c.parts, found.size());
        const QString key = QStringLiteral("turn:") + piece.listKey(i);
        for (int r = 0; r < count; ++r) {
            // Rows past the last part get an empty part, so they have no text and no lines and
            // serve only to hold the remaining answers.
            const TurnParts::Part part = r < c.parts.size() ? c.parts.at(r) : TurnParts::Part{};
            // `turnKey` is the same in all the rows of one turn and so ties them together, while
            // the row's own key differs from part to part.
            rows.append({QStringLiteral("turn"), partKey(key, r),
                         {{"turnKey", QStringLiteral("turn ") + piece.id()},
                          {"part", r},
                          {"last", r == count - 1},
                          {"hasName", turn.name.has_value()},
                          {"name", name},
                          {"mark", SavedMeeting::speakerMark(name, look.key)},
                          {"color", look.color},
                          {"grey", look.key.has_value() && *look.key == name},
                          {"time", time(turn.at)},
                          {"question", turn.question},
                          {"text", partText(texts, c, part)},
                          {"lines", partLines(turn.lines, texts, c, part)},
                          {"answers", answersOf(found, r, int(c.parts.size()))},
                          {"editable", target.has_value()},
                          {"targetKey", target ? target->key : QString()},
                          // The lines a name given here applies to, asked of the page when
                          // its popover opens: a row holds no list as long as its turn.
                          {"targetAt", target ? lineAt : -1},
                          {"targetFirst", target ? turn.lines.first().key : QString()},
                          {"targetCount", target ? int(turn.lines.size()) : 0}}});
        }
        // Moves on by the turn's lines, not by its rows: a turn of 3 lines followed by one of 2
        // gives `targetAt` 0 and 3, into however many rows each was cut.
        lineAt += int(turn.lines.size());
    }
}

}  // namespace velmo
