// A record read on a worker once the process's end has begun: its lines by the ten
// thousand are not read to the end for nobody (the read stops and says why), while a
// short record still reads whole. The process's end cannot be undone: this class runs in a
// process of its own, and reads before the end first.
#include <QTest>

#include "archive/records/SavedMeeting.h"
#include "platform/Json.h"
#include "platform/ProcessEnding.h"
#include "support/TestMain.h"
#include "ArchiveTestUtil.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QByteArray recordOfLines(int lines) {
    SavedMeeting m = meeting(QStringLiteral("20260305-150500"), utc(2026, 3, 5, 6, 5), utc(2026, 3, 5, 9, 5));
    for (int i = 0; i < lines; ++i) {
        TranscriptLine l = line(QStringLiteral("e0:%1").arg(i + 1), utc(2026, 3, 5, 6, 5).addSecs(i), QStringLiteral("배포는 목요일이에요"),
                                QStringLiteral("화자 1"));
        l.words = {SpokenWord{QStringLiteral("배포는"), qint64(i) * 1000, qint64(i) * 1000 + 400},
                   SpokenWord{QStringLiteral("목요일이에요"), qint64(i) * 1000 + 500, qint64(i) * 1000 + 900}};
        m.transcript.append(l);
    }
    return m.encode();
}

}  // namespace

class ReadAtProcessEndTest : public QObject {
    Q_OBJECT
private slots:
    void aLongReadStopsOnceTheProcessIsEnding() {
        const QByteArray longRecord = recordOfLines(40'000);
        const QByteArray shortRecord = recordOfLines(20);
        const QList<SavedMeeting::Words> reads{SavedMeeting::Words::read, SavedMeeting::Words::leftOnDisk};
        // Before: both read whole, words and all or their words left on the disk.
        QVERIFY(!ProcessEnding::begun());
        for (SavedMeeting::Words words : reads) {
            QCOMPARE(SavedMeeting::decode(longRecord, words).transcript.size(), 40'000);
            QCOMPARE(SavedMeeting::decode(shortRecord, words).transcript.size(), 20);
        }

        ProcessEnding::begin();
        QVERIFY(ProcessEnding::begun());
        for (SavedMeeting::Words words : reads) {
            QString why;
            try {
                SavedMeeting::decode(longRecord, words);
            } catch (const json::JsonError& e) {
                why = QString::fromStdString(e.what());
            }
            QCOMPARE(why, QStringLiteral("not read: the process is ending"));
            QCOMPARE(SavedMeeting::decode(shortRecord, words).transcript.size(), 20);
        }
        // The list's reading of the same record passes over its lines: it reads at once.
        QCOMPARE(SavedMeeting::decode(longRecord, SavedMeeting::Words::linesLeftOnDisk).linesOnDisk, 40'000);
    }
};

VELMO_TEST_CLASS(ReadAtProcessEndTest)
#include "ReadAtProcessEndTest.moc"
