// The sync figures: overall fraction and its percentage, the per-source rows and the note.
#include <QTest>

#include "engine/index/SyncRules.h"
#include "support/TestMain.h"

using namespace velmo;
using Row = SyncRules::Row;
using St = SyncRules::Row::State;


namespace {

// Builds the inputs of a sync in progress: a step label is set, which is what the figures need
// before they yield anything. The defaults of -1 leave the progress unset, while a total of 0
// still makes a progress, so the tables can tell the two apart.
SyncRules::Inputs running(const QString& rawStep, qint64 done = -1, qint64 total = -1) {
    SyncRules::Inputs in;
    in.step = QStringLiteral("검색 준비 중");
    // An empty key leaves rawStep unset instead of holding an empty string, which is how the "no
    // step key" row reaches its case.
    if (!rawStep.isEmpty())
        in.rawStep = rawStep;
    if (total >= 0)
        in.progress = SyncProgress{done, total};
    return in;
}

}  // namespace

// Qt Test runs each table slot once per row of the _data slot of the same name. Values are
// streamed in the order the columns were added and must match their types, hence the LL on counts
// that go into qint64 columns.
class SyncRulesTest : public QObject {
    Q_OBJECT
private slots:
    // All the other inputs are filled in here, so the missing step label alone has to silence the
    // five figures.
    void nothingWithoutStep() {
        SyncRules::Inputs in;
        in.rawStep = QStringLiteral("embed");
        in.progress = SyncProgress{1, 2};
        in.infoKnown = true;
        in.repo = QStringLiteral("acme/widgets");
        in.notionSaved = true;
        QVERIFY(!SyncRules::syncFraction(in));
        QVERIFY(!SyncRules::stepLine(in));
        QVERIFY(!SyncRules::syncRows(in));
        QVERIFY(!SyncRules::syncNote(in));
        QVERIFY(!SyncRules::firstSync(in));
    }

    void fraction_data() {
        QTest::addColumn<QString>("rawStep");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");  // -1: no progress
        QTest::addColumn<bool>("notion");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<bool>("gdrive");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("fraction");  // -1: only the percentage is checked

        // The expected values imply the shares with GitHub alone: repo 0.2, sources 0.15, embed
        // 0.6 and swap 0.05. Half of sources is then 0.2 + 0.15 / 2 = 0.275, and the percentage is
        // cut down to 27, not rounded to 28.
        QTest::newRow("github only, sources half") << "sources" << 5LL << 10LL << false << false << false << 27 << 0.275;
        // 0.35 + 0.3 lands just below 0.65 in double arithmetic.
        QTest::newRow("github only, embed half") << "embed" << 1LL << 2LL << false << false << false << 64 << -1.0;
        // A saved source takes its share out of embed, so the whole still ends at 1. With 0.2 for
        // Notion and 0.4 left for embed, a quarter gives 0.35 + 0.2 + 0.1 = 0.65.
        QTest::newRow("notion saved, embed quarter") << "embed" << 1LL << 4LL << true << false << false << 65 << 0.65;
        QTest::newRow("swap finished") << "swap" << 7LL << 7LL << false << false << false << 100 << 1.0;
        QTest::newRow("all saved, swap finished") << "swap" << 3LL << 3LL << true << true << true << 100 << 1.0;
        // A step key outside the known ones, like a missing key in the next row, gives a fixed
        // 0.02 whatever the progress says.
        QTest::newRow("unknown step") << "download" << 1LL << 2LL << true << false << false << 2 << 0.02;
        QTest::newRow("no step key") << "" << -1LL << -1LL << false << false << false << 2 << 0.02;
        // With a total of 0 there is no ratio to take, so the step adds nothing and only the
        // finished repo share of 0.2 remains. The 3 done are ignored.
        QTest::newRow("total zero counts nothing") << "sources" << 3LL << 0LL << false << false << false << 20 << 0.2;
        QTest::newRow("no progress") << "repo" << -1LL << -1LL << false << false << false << 0 << 0.0;
        // 50 of 10 counts as a full step: the result stays at the repo share of 0.2 and does not
        // run into the share of sources.
        QTest::newRow("done beyond total is capped") << "repo" << 50LL << 10LL << false << false << false << 20 << 0.2;
        // Notion is not saved, so its step has no share. The figure stays at the 0.2 + 0.15 of the
        // steps before it, even with the step half done.
        QTest::newRow("unsaved notion step weighs nothing") << "notion" << 1LL << 2LL << false << false << false << 35 << -1.0;
        QTest::newRow("all saved, gdrive half") << "gdrive" << 1LL << 2LL << true << true << true << 77 << -1.0;
        // A full embed still leaves the last 5 percent to swap, so 100 is reached only when swap
        // itself is finished.
        QTest::newRow("all saved, embed full") << "embed" << 4LL << 4LL << true << true << true << 95 << -1.0;
    }
    void fraction() {
        QFETCH(QString, rawStep);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(bool, notion);
        QFETCH(bool, linear);
        QFETCH(bool, gdrive);
        QFETCH(int, percent);
        QFETCH(double, fraction);
        auto in = running(rawStep, done, total);
        // Replaces the label set by running(), to show that stepLine prints the label it is given
        // while rawStep alone picks the share.
        in.step = QStringLiteral("GitHub PR과 이슈 받는 중");
        in.notionSaved = notion;
        in.linearSaved = linear;
        in.gdriveSaved = gdrive;
        const auto f = SyncRules::syncFraction(in);
        QVERIFY(f);
        // The small margin above 1 allows for rounding when the shares are summed as doubles.
        QVERIFY(*f >= 0 && *f <= 1.0 + 1e-12);
        // Rows with a fraction of -1 skip this comparison and are checked by the percentage in the
        // step line below.
        if (fraction >= 0)
            QVERIFY2(qAbs(*f - fraction) < 1e-12, qPrintable(QString::number(*f, 'g', 17)));
        // Only %1 is a placeholder, so the percent sign after it stays in the text: 27 becomes
        // "27%".
        QCOMPARE(SyncRules::stepLine(in), std::optional<QString>(QStringLiteral("GitHub PR과 이슈 받는 중 · %1%").arg(percent)));
    }

    void rows_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("repo");  // "-": none
        QTest::addColumn<bool>("notion");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<bool>("gdrive");
        QTest::addColumn<QList<Row>>("expected");  // empty: no rows

        const QString gh = QStringLiteral("GitHub");
        const QString prep = QStringLiteral("검색 준비");
        const QString notion = QStringLiteral("노션");
        const QString drive = QStringLiteral("Google Drive");
        // Takes the state before the detail, unlike Row itself, so that rows without a detail can
        // leave the last argument out.
        auto row = [](QString n, St s, std::optional<QString> d = std::nullopt) { return Row{n, d, s}; };

        // Rows need a repository and at least one other saved source. This case lacks the second
        // and the next one lacks the first.
        QTest::newRow("github alone shows no rows") << "repo" << 1LL << 2LL << "acme/widgets" << false << false << false << QList<Row>{};
        QTest::newRow("no repository shows no rows") << "notion" << 1LL << 2LL << "-" << true << false << false << QList<Row>{};
        // Linear shows no count even though 3 of 9 is known. Sources before the running one are
        // done, those after it wait, and preparation comes last.
        QTest::newRow("linear running")
            << "linear" << 3LL << 9LL << "acme/widgets" << false << true << false
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(QStringLiteral("Linear"), St::running),
                          row(prep, St::waiting)};
        QTest::newRow("notion pages counted")
            << "notion" << 12LL << 340LL << "acme/widgets" << true << false << true
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(notion, St::running, QStringLiteral("페이지 12 / 340")),
                          row(drive, St::waiting), row(prep, St::waiting)};
        // Notion shows its count even for a single page, unlike Drive in the next case. The
        // repository name without an owner is shown whole.
        QTest::newRow("notion one of one still counted")
            << "notion" << 1LL << 1LL << "widgets" << true << false << false
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(notion, St::running, QStringLiteral("페이지 1 / 1")),
                          row(prep, St::waiting)};
        // For Drive a total of 1 gives no detail, while the total of 2 in the next case does, even
        // with 0 done.
        QTest::newRow("drive one of one not counted")
            << "gdrive" << 1LL << 1LL << "acme/widgets" << false << false << true
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(drive, St::running), row(prep, St::waiting)};
        QTest::newRow("drive two counted")
            << "gdrive" << 0LL << 2LL << "acme/widgets" << false << false << true
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(drive, St::running, QStringLiteral("문서 0 / 2")),
                          row(prep, St::waiting)};
        QTest::newRow("total zero gives no detail")
            << "notion" << 0LL << 0LL << "acme/widgets" << true << false << false
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(notion, St::running), row(prep, St::waiting)};
        // A step that matches no row must not make the rows before it look finished, so every row
        // waits, GitHub included. The repository name is still shown.
        QTest::newRow("unknown step: all waiting")
            << "mystery" << 1LL << 2LL << "acme/widgets" << true << true << true
            << QList<Row>{row(gh, St::waiting, QStringLiteral("widgets")), row(notion, St::waiting),
                          row(QStringLiteral("Linear"), St::waiting), row(drive, St::waiting), row(prep, St::waiting)};
        // The swap step belongs to the preparation row, so that row is still running after all the
        // sources are done.
        QTest::newRow("swap: all done but preparation")
            << "swap" << 1LL << 2LL << "acme/widgets" << true << true << true
            << QList<Row>{row(gh, St::done, QStringLiteral("widgets")), row(notion, St::done),
                          row(QStringLiteral("Linear"), St::done), row(drive, St::done), row(prep, St::running)};
        // The steps repo and sources both run the GitHub row, so that row is not done until
        // sources has ended.
        QTest::newRow("sources runs the github row")
            << "sources" << 1LL << 2LL << "acme/widgets" << true << false << false
            << QList<Row>{row(gh, St::running, QStringLiteral("widgets")), row(notion, St::waiting), row(prep, St::waiting)};
        QTest::newRow("name of slashes only has no detail")
            << "repo" << 1LL << 2LL << "//" << true << false << false
            << QList<Row>{row(gh, St::running), row(notion, St::waiting), row(prep, St::waiting)};
        // The detail is the last part of the name that is not empty: "acme/widgets/" gives
        // "widgets", and "//" in the case above has no such part and gives none.
        QTest::newRow("trailing slash skipped")
            << "repo" << 1LL << 2LL << "acme/widgets/" << false << true << false
            << QList<Row>{row(gh, St::running, QStringLiteral("widgets")), row(QStringLiteral("Linear"), St::waiting),
                          row(prep, St::waiting)};
    }
    void rows() {
        QFETCH(QString, step);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, repo);
        QFETCH(bool, notion);
        QFETCH(bool, linear);
        QFETCH(bool, gdrive);
        QFETCH(QList<Row>, expected);
        const auto got = SyncRules::rows(step, SyncProgress{done, total},
                                         repo == QLatin1String("-") ? std::nullopt : std::optional<QString>(repo), notion,
                                         linear, gdrive);
        // An empty expected list stands for no result at all, so the optional itself must be
        // empty, not merely hold an empty list.
        if (expected.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        // A size mismatch ends the test here, which keeps the indexing below within both lists.
        QCOMPARE(got->size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE((*got)[i].name, expected[i].name);
            QCOMPARE((*got)[i].detail, expected[i].detail);
            // Compared as int so that a mismatch prints both values.
            QCOMPARE(int((*got)[i].state), int(expected[i].state));
        }
    }

    void syncRowsTakesSwitchingRepository() {
        auto in = running(QStringLiteral("repo"), 1, 2);
        in.infoKnown = true;
        in.repo = QStringLiteral("acme/old");
        // A second source is needed for any rows to appear. The first row is then GitHub's, whose
        // detail names the repository.
        in.linearSaved = true;
        in.switchingTo = QStringLiteral("acme/new");
        // The repository being switched to wins over the stored one; once it is reset, the stored
        // one is named again.
        QCOMPARE(SyncRules::syncRows(in)->first().detail, std::optional<QString>(QStringLiteral("new")));
        in.switchingTo.reset();
        QCOMPARE(SyncRules::syncRows(in)->first().detail, std::optional<QString>(QStringLiteral("old")));
        in.infoKnown = false;  // the repository of an unknown state is not read
        QVERIFY(!SyncRules::syncRows(in));
    }

    void firstSync_data() {
        QTest::addColumn<bool>("infoKnown");
        QTest::addColumn<qint64>("chunks");
        QTest::addColumn<bool>("builtAt");
        QTest::addColumn<QString>("switchingTo");
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("saved");  // letters n, l, g
        QTest::addColumn<QString>("expected");  // "": none

        // A known index with chunks and a build time means there is no first sync, even with a
        // repository and all sources saved.
        QTest::newRow("built before") << true << 10LL << true << "" << "a/b" << "nlg" << "";
        // A switch is looked at before the state of the index, so the new repository is named
        // although the old one is fully built.
        QTest::newRow("built before, switching") << true << 10LL << true << "a/c" << "a/b" << "" << "a/c";
        // Either no chunks or no build time is enough to count as not built, as this row and the
        // next show. The repository is named ahead of the saved sources.
        QTest::newRow("empty index names repo") << true << 0LL << true << "" << "a/b" << "n" << "a/b";
        QTest::newRow("no build time names repo") << true << 5LL << false << "" << "a/b" << "" << "a/b";
        // Without a repository the first saved source is named, in the order Notion, Linear,
        // Google Drive.
        QTest::newRow("notion first") << true << 0LL << false << "" << "" << "nlg" << "노션";
        QTest::newRow("linear next") << false << 0LL << false << "" << "" << "lg" << "Linear";
        QTest::newRow("drive last") << false << 0LL << false << "" << "" << "g" << "Google Drive";
        QTest::newRow("nothing") << false << 0LL << false << "" << "" << "" << "";
    }
    void firstSync() {
        QFETCH(bool, infoKnown);
        QFETCH(qint64, chunks);
        QFETCH(bool, builtAt);
        QFETCH(QString, switchingTo);
        QFETCH(QString, repo);
        QFETCH(QString, saved);
        QFETCH(QString, expected);
        auto in = running(QStringLiteral("repo"));
        in.infoKnown = infoKnown;
        in.chunks = chunks;
        in.builtAt = builtAt;
        // Empty cells leave the optional unset, so the row tests an absent repository and not one
        // with an empty name.
        if (!switchingTo.isEmpty())
            in.switchingTo = switchingTo;
        if (!repo.isEmpty())
            in.repo = repo;
        in.notionSaved = saved.contains('n');
        in.linearSaved = saved.contains('l');
        in.gdriveSaved = saved.contains('g');
        // A missing result is read as an empty string, which is how the table writes none.
        QCOMPARE(SyncRules::firstSync(in).value_or(QString()), expected);
    }

    void note_data() {
        // The number picks a case in the switch of note(), so both lists have to be changed
        // together.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("partial wins") << 0 << "받은 만큼 찾고 있어요. 끝나면 전부 찾아요.";
        QTest::newRow("first sync") << 1 << "끝나면 회의 질문에 답해요. 그 전 질문은 적어 뒀다가 찾아요.";
        QTest::newRow("notion without pages") << 2 << "끝나면 노션에서도 찾아요. 그동안은 지난 자료로 답해요.";
        QTest::newRow("linear without issues") << 3 << "끝나면 Linear에서도 찾아요. 그동안은 지난 자료로 답해요.";
        QTest::newRow("drive without files") << 4 << "끝나면 Google Drive에서도 찾아요. 그동안은 지난 자료로 답해요.";
        QTest::newRow("drive initial fetch going") << 5 << "Google Drive 문서는 받은 만큼 찾고, 나머지는 이어서 받아요.";
        QTest::newRow("plain re-sync") << 6 << "그동안은 지난 자료로 답해요.";
        QTest::newRow("drive preview with files skips rule") << 7 << "그동안은 지난 자료로 답해요.";
    }
    void note() {
        QFETCH(int, setup);
        QFETCH(QString, expected);
        // An index built before, so that no first sync applies unless a case asks for it.
        auto in = running(QStringLiteral("embed"), 1, 2);
        in.infoKnown = true;
        in.chunks = 120;
        in.builtAt = true;
        in.repo = QStringLiteral("acme/widgets");
        // Each case changes only what its note needs on top of the built index above. Setup 6 has
        // no case of its own and goes to default, which keeps the plain re-sync.
        switch (setup) {
        case 0:
            // With no chunks the first sync note would apply as well, so this shows that a partial
            // refresh is decided first.
            in.refreshPartial = true;
            in.chunks = 0;
            break;
        case 1:
            in.chunks = 0;
            break;
        case 2:
            // Only the saved flag is set and no pages are given, so the note promises Notion once
            // the sync ends.
            in.notionSaved = true;
            break;
        case 3:
            in.linearSaved = true;
            in.linearInfoKnown = true;
            break;
        case 4:
            in.gdriveSaved = true;
            break;
        case 5:
            in.gdriveSaved = true;
            in.gdriveInfoKnown = in.gdriveFilesKnown = true;
            // The only difference from case 7. There the flag keeps its default and the note falls
            // back to the plain one.
            in.gdriveInitialDone = false;
            break;
        case 7:
            in.gdriveSaved = true;
            in.gdriveInfoKnown = in.gdriveFilesKnown = true;
            break;
        default:
            break;
        }
        QCOMPARE(SyncRules::syncNote(in).value_or(QString()), expected);
    }

    void noteWhileSwitching() {
        // The index is as fully built as in note(), so the switch alone must turn the plain note
        // into the first sync note.
        auto in = running(QStringLiteral("repo"));
        in.infoKnown = true;
        in.chunks = 120;
        in.builtAt = true;
        in.repo = QStringLiteral("acme/widgets");
        in.switchingTo = QStringLiteral("acme/gadgets");
        // A switch is a first sync of the new repository.
        QCOMPARE(SyncRules::firstSync(in), std::optional<QString>(QStringLiteral("acme/gadgets")));
        QCOMPARE(*SyncRules::syncNote(in), QStringLiteral("끝나면 회의 질문에 답해요. 그 전 질문은 적어 뒀다가 찾아요."));
    }

    // Two conditions are checked one at a time: the problem must be of the kind "key", and no step
    // may be running. The step is reset before the kind changes, so the last check fails on the
    // kind alone.
    void githubRefusedOnlyBetweenSyncs() {
        SyncRules::Inputs in;
        in.problemKind = QStringLiteral("key");
        QVERIFY(SyncRules::githubRefused(in));
        in.step = QStringLiteral("준비 중");
        QVERIFY(!SyncRules::githubRefused(in));
        in.step.reset();
        in.problemKind = QStringLiteral("network");
        QVERIFY(!SyncRules::githubRefused(in));
    }
};

VELMO_TEST_CLASS(SyncRulesTest)
#include "SyncRulesTest.moc"
