// The model download against a fake model host on loopback: ranges, resumption, faults,
// verification, and the room and network gates.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "analytics/Analytics.h"
#include "engine/models/ModelDownload.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::waitUntil;
using State = ModelDownload::State;

namespace {

// Byte i is seed + (i * 7) % 51, so the pattern repeats only every 51 bytes: for 'a' byte 0 is 97,
// byte 1 is 104, byte 8 is 97 + 56 % 51 = 102. The resume offsets used below (700, 1000, 1234) are
// not multiples of 51, so a body glued together at a wrong offset such as 0 differs from the real
// one.
std::string content(char seed, int size) {
    std::string s(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(seed + (i * 7) % 51);
    return s;
}

// Lower-case hex, the form in which packs() hands the expected hash to the download.
QString digest(const std::string& s) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex());
}

// Serves `body` whole (200) or from the asked offset (206).
FakeHttpServer::Handler ranged(std::string body) {
    // The body is captured by value because the host calls the handler long after this function
    // has returned.
    return [body](const FakeHttpServer::Request& r) {
        const std::string range = r.header("Range");
        if (range.empty())
            return FakeHttpServer::Reply{200, body, "application/octet-stream"};
        // Drops the six characters of "bytes=", and stol stops at the dash: "bytes=1234-" gives
        // 1234. Only open-ended ranges are understood; an end offset would be ignored.
        const long from = std::stol(range.substr(6));
        FakeHttpServer::Reply reply{206, body.substr(static_cast<size_t>(from)), "application/octet-stream"};
        // The last position is inclusive, hence size - 1: a 3000-byte body asked from 1234 answers
        // "bytes 1234-2999/3000" with 1766 bytes.
        reply.headers["Content-Range"] =
            "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size());
        return reply;
    };
}

// Stands for the system's network watcher. start() reports nothing, so until a test calls report()
// the download has seen no path at all, which it treats as usable.
class FakeMonitor final : public NetworkMonitor {
public:
    void start() override {}
    void report(NetworkPath path) { emit pathChanged(path); }
};

class FakeProbe final : public FreeSpaceProbe {
public:
    // Empty means that the free space is unknown, and an unknown amount does not hold a download
    // back. Only the test of the space gate sets a number.
    std::optional<qint64> value;
    std::optional<qint64> available(const QString&) const override { return value; }
};

// The flags are, in order: usable, expensive, constrained.
const NetworkPath kOnline{true, false, false};
const NetworkPath kOffline{false, false, false};
const NetworkPath kMetered{true, true, false};

}  // namespace

// The ModelDownload of each test is a local, so it is destroyed when the test function returns,
// before cleanup() takes away the network manager, host and folder it works with. Keep it that
// way: it is given plain pointers to these members.
class ModelDownloadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeHttpServer> host_;
    // Our own connections, closed before the host stops so that it need not wait them out.
    std::unique_ptr<QNetworkAccessManager> network_;
    // The clock, the monitor and the probe live as long as the whole class and are shared by its
    // tests; of their state, init() resets only the probe's value.
    VirtualClock clock_;
    FakeMonitor monitor_;
    FakeProbe probe_;
    QStringList log_;
    int logObserver_ = 0;
    QList<AnalyticsEvent> events_;

    // The lengths must equal the sizes written in packs(): 3000 + 5000 + 4000 gives the 12000
    // bytes that the tests expect as the total.
    const std::string voice_ = content('a', 3000);
    const std::string model_ = content('k', 5000);
    const std::string weights_ = content('A', 4000);

    // Needs a live host_ and dir_, since the addresses and folders come from them. One base ends
    // in a slash and the other does not, and both must lead to the paths registered in serveAll().
    // The ".f16" name matters too: it makes that file count as half-precision weights, which need
    // extra room to expand.
    QList<ModelPack> packs() const {
        ModelPack voice{"voice", host_->url("/eres2net-speaker/v1/"), dir_->path() + "/voice",
                        {{"model.onnx", 3000, digest(voice_)}}};
        ModelPack search{"search", host_->url("/bge-m3/v1"), dir_->path() + "/search",
                         {{"model.onnx", 5000, digest(model_)}, {"model.onnx_data.f16", 4000, digest(weights_)}}};
        return {voice, search};
    }
    // The download looks at the disk while it is constructed, so files that should count as
    // present from the beginning must be written before this call.
    std::unique_ptr<ModelDownload> make() {
        return std::make_unique<ModelDownload>(packs(), ModelDownloadServices{&clock_, &monitor_, &probe_, network_.get()});
    }
    // Can also be called in the middle of a test: registering a path again replaces the faulty
    // reply that was there, which is how the tests repair the host.
    void serveAll() {
        host_->on("GET", "/eres2net-speaker/v1/model.onnx", ranged(voice_));
        host_->on("GET", "/bge-m3/v1/model.onnx", ranged(model_));
        host_->on("GET", "/bge-m3/v1/model.onnx_data.f16", ranged(weights_));
    }
    // True for every state but the two busy ones, so also for idle, waiting and failed. It must be
    // polled after start(), and the state reached has to be compared afterwards, because settling
    // is not success.
    static bool settled(const ModelDownload& d) {
        const auto k = d.state().kind;
        return k != State::Kind::downloading && k != State::Kind::verifying;
    }
    // Creates the missing folders and replaces a file that is already there. A failed QVERIFY here
    // returns only from this helper; the calling test is marked as failed but runs on.
    void writePart(const QString& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // A file that cannot be opened reads as empty, so comparing it with a non-empty body fails
    // instead of stopping the test.
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Matches a whole log line, not a part of it.
    bool logged(const QString& line) const { return log_.contains(line); }

private slots:
    // Runs before every test function and every data row, so each one begins with an empty folder,
    // a host that serves nothing and no recorded log lines or events.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        host_ = std::make_unique<FakeHttpServer>();
        network_ = std::make_unique<QNetworkAccessManager>();
        probe_.value.reset();
        log_.clear();
        events_.clear();
        // The observer and the analytics sink are global and capture this object. cleanup() has to
        // undo both, or later messages from elsewhere would still be recorded here.
        logObserver_ = Log::addObserver([this](const QString& m) { log_.append(m); });
        Analytics::sink = [this](const AnalyticsEvent& e) { events_.append(e); };
    }
    void cleanup() {
        Log::removeObserver(logObserver_);
        Analytics::sink = nullptr;
        network_.reset();
        host_.reset();
        dir_.reset();
    }

    void downloadsVoiceFirstAndVerifies() {
        serveAll();
        auto d = make();
        QCOMPARE(d->state(), State::idle());
        QCOMPARE(d->total(), 12000LL);
        int ready = 0;
        d->onReady = [&ready] { ++ready; };
        d->start(false);
        // The state changes inside start() itself, while the transfer needs the event loop, which
        // waitUntil runs. The lines up to there therefore see the beginning of the run without a
        // race.
        QCOMPARE(d->state(), State::downloading());
        QVERIFY(logged("model download: 0 of 12000 bytes already here"));
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(ready, 1);
        QCOMPARE(d->done(), 12000LL);
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
        QCOMPARE(read(dir_->path() + "/search/model.onnx_data.f16"), QByteArray::fromStdString(weights_));
        // The bytes are gathered under the ".part" name, and nothing of it may remain beside the
        // finished file.
        QVERIFY(!QFile::exists(dir_->path() + "/voice/model.onnx.part"));
        const auto requests = host_->requests();
        // One request for each file: the sizes come from the packs, so the host is not asked for
        // them first.
        QCOMPARE(requests.size(), size_t(3));
        QCOMPARE(requests[0].path, std::string("/eres2net-speaker/v1/model.onnx"));
        QCOMPARE(requests[1].path, std::string("/bge-m3/v1/model.onnx"));
        for (const auto& r : requests)
            QVERIFY(r.header("Range").empty());
        QVERIFY(logged("model download: ready"));
        QCOMPARE(events_.size(), 1);
        QCOMPARE(events_[0].name(), QStringLiteral("model_downloaded"));
        // Tells a download made in one go from one that continued a part; resumesPartWithRange
        // expects true here.
        QCOMPARE(events_[0].properties().value("resumed").toBool(), false);
        // Done: a later start changes nothing.
        log_.clear();
        d->start(true);
        QCOMPARE(d->state(), State::ready());
        QVERIFY(log_.isEmpty());
    }

    void resumesPartWithRange() {
        serveAll();
        writePart(dir_->path() + "/voice/model.onnx.part", voice_.substr(0, 1234));
        auto d = make();
        QList<qint64> seen;
        // Connected before start() so that the first progress notice is caught as well.
        connect(d.get(), &ModelDownload::doneChanged, this, [&] { seen.append(d->done()); });
        d->start(false);
        // Bytes already on disk count as done from the start, before anything has arrived.
        QCOMPARE(d->done(), 1234LL);
        QVERIFY(logged("model download: 1234 of 12000 bytes already here"));
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(host_->requests()[0].header("Range"), std::string("bytes=1234-"));
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
        for (qint64 v : seen)
            QVERIFY(v >= 1234);  // a 206 continues from the bytes already here
        QCOMPARE(events_.size(), 1);
        QCOMPARE(events_[0].properties().value("resumed").toBool(), true);
    }

    // A part is Velmo's own file: a link in its place (to the user's file outside, however
    // much of the model it seems to hold) is removed, not resumed into, and the model is
    // fetched whole; what the link pointed at keeps every byte.
    void aLinkedPartIsNeverWrittenThrough() {
        serveAll();
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("mine.bin");
        // The target holds a genuine beginning of the model, so a check of size or content alone
        // would take it for a part worth resuming. Only noticing the link itself can tell them
        // apart.
        writePart(outside, voice_.substr(0, 1234));
        const QString part = dir_->path() + "/voice/model.onnx.part";
        QDir().mkpath(QFileInfo(part).absolutePath());
        QVERIFY(QFile::link(outside, part));
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QVERIFY(logged("model download: model.onnx.part was not a file of its own, removed"));
        // No range: the 1234 bytes behind the link were not counted as received.
        QCOMPARE(host_->requests()[0].header("Range"), std::string());
        const QString dest = dir_->path() + "/voice/model.onnx";
        // Renaming a link would leave the model's name pointing at the user's file, so the result
        // must be a regular file with its own content.
        QVERIFY(!QFileInfo(dest).isSymLink());
        QCOMPARE(read(dest), QByteArray::fromStdString(voice_));
        QCOMPARE(read(outside), QByteArray::fromStdString(voice_.substr(0, 1234)));
        QCOMPARE(d->done(), 12000LL);
    }

    void wholeFileAnswerStartsOver() {
        // The host ignores the range and sends the whole file.
        host_->on("GET", "/eres2net-speaker/v1/model.onnx",
                  FakeHttpServer::Reply{200, voice_, "application/octet-stream"});
        host_->on("GET", "/bge-m3/v1/model.onnx", ranged(model_));
        host_->on("GET", "/bge-m3/v1/model.onnx_data.f16", ranged(weights_));
        writePart(dir_->path() + "/voice/model.onnx.part", voice_.substr(0, 1000));
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(host_->requests()[0].header("Range"), std::string("bytes=1000-"));
        // A 200 carries the file from byte 0, so the 1000 bytes on disk must be dropped first.
        // Appending would have given 1000 + 3000 = 4000 bytes and a wrong hash.
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
    }

    void droppedTransferFailsThenResumes() {
        FakeHttpServer::Reply cut{200, voice_, "application/octet-stream"};
        // The host promises the whole body but cuts the connection after 1000 bytes of it.
        cut.dropAfter = 1000;
        host_->on("GET", "/eres2net-speaker/v1/model.onnx", cut);
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        // The network counts as usable (no path seen), so this is a failure to show.
        QCOMPARE(d->state(), State::failed(QStringLiteral("받지 못했어요")));
        // Only the beginning is compared, as the rest of the line depends on the network error.
        QVERIFY(std::any_of(log_.begin(), log_.end(), [](const QString& l) { return l.startsWith("model download failed: "); }));
        // The bytes that did arrive stay on disk after the failure; the second start() below asks
        // for the rest from exactly this offset.
        QCOMPARE(QFileInfo(dir_->path() + "/voice/model.onnx.part").size(), 1000LL);
        // Not retried by itself.
        QCOMPARE(host_->requests().size(), size_t(1));
        serveAll();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(host_->requests()[1].header("Range"), std::string("bytes=1000-"));
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
    }

    void wrongBodyIsFetchedOnceMore() {
        std::string bad = voice_;
        // Flips one bit and keeps the length, so the size check passes and only the hash can
        // reveal the damage.
        bad[10] ^= 1;
        // A list of replies is served in turn: the damaged body to the first request, the right
        // one to the second.
        host_->on("GET", "/eres2net-speaker/v1/model.onnx",
                  std::vector<FakeHttpServer::Reply>{{200, bad, "application/octet-stream"},
                                                     {200, voice_, "application/octet-stream"}});
        host_->on("GET", "/bge-m3/v1/model.onnx", ranged(model_));
        host_->on("GET", "/bge-m3/v1/model.onnx_data.f16", ranged(weights_));
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QVERIFY(logged("model download: model.onnx did not match its hash, fetching it again"));
        const auto voiceRequests = host_->requests("GET", "/eres2net-speaker/v1/model.onnx");
        QCOMPARE(voiceRequests.size(), size_t(2));
        QVERIFY(voiceRequests[1].header("Range").empty());  // the second fetch starts from nothing
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
    }

    void wrongBodyTwiceIsCorrupt() {
        std::string bad = voice_;
        bad[10] ^= 1;
        // A single reply answers every request, so the second fetch gets the same damaged body and
        // the download gives up instead of looping.
        host_->on("GET", "/eres2net-speaker/v1/model.onnx", FakeHttpServer::Reply{200, bad, "application/octet-stream"});
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::failed(QStringLiteral("받은 파일이 깨졌어요")));
        QVERIFY(logged("model download failed: corrupt(model.onnx)"));
        // A corrupt part must not survive: it has its full size, so the next start would skip the
        // transfer and only verify the same bad bytes again. With the file gone, done() falls back
        // to 0.
        QVERIFY(!QFile::exists(dir_->path() + "/voice/model.onnx.part"));
        QVERIFY(!QFile::exists(dir_->path() + "/voice/model.onnx"));
        QCOMPARE(d->done(), 0LL);
        QVERIFY(events_.isEmpty());
    }

    void notFoundIsShown() {
        auto d = make();  // nothing served: 404
        int ready = 0;
        d->onReady = [&ready] { ++ready; };
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::failed(QStringLiteral("서버가 404로 답했어요")));
        QVERIFY(logged("model download failed: http(404)"));
        QCOMPARE(ready, 0);
        // The first error ends the run: the search pack is not attempted.
        QCOMPARE(host_->requests().size(), size_t(1));
    }

    void partAlreadyCompleteIsOnlyVerified() {
        serveAll();
        // All 3000 bytes are there but still under the ".part" name, as after a stop between the
        // last byte and the check. Nothing is left to ask for, so the run goes straight to the
        // hash and the rename.
        writePart(dir_->path() + "/voice/model.onnx.part", voice_);
        auto d = make();
        d->start(false);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(host_->requests("GET", "/eres2net-speaker/v1/model.onnx").size(), size_t(0));
    }

    void secondStartWhileRunningIsIgnored() {
        FakeHttpServer::Reply slow{200, voice_, "application/octet-stream"};
        // Holds the first reply back, so the run is certainly still busy when the second start()
        // arrives.
        slow.delayMs = 200;
        host_->on("GET", "/eres2net-speaker/v1/model.onnx", slow);
        host_->on("GET", "/bge-m3/v1/model.onnx", ranged(model_));
        host_->on("GET", "/bge-m3/v1/model.onnx_data.f16", ranged(weights_));
        auto d = make();
        d->start(false);
        d->start(true);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
        QCOMPARE(host_->requests().size(), size_t(3));
        // The line with the bytes already here is logged once for each run, so a count of 1 shows
        // that the second call did not begin another.
        QCOMPARE(std::count_if(log_.begin(), log_.end(), [](const QString& l) { return l.endsWith("bytes already here"); }), 1);
    }

    // Files made of 'x' have the right sizes but wrong hashes, and still count as present: at
    // launch only sizes are compared, since hashing belongs to the download.
    void everythingPresentAtLaunch() {
        for (const auto& p : packs()) {
            QDir().mkpath(p.dir);
            for (const auto& f : p.files)
                writePart(p.dir + "/" + f.name, std::string(static_cast<size_t>(f.size), 'x'));
        }
        auto d = make();
        QCOMPARE(d->state(), State::ready());
        int ready = 0;
        d->onReady = [&ready] { ++ready; };
        d->start(false);
        QCOMPARE(d->state(), State::ready());
        QVERIFY(log_.isEmpty());
        // onReady announces a download that has just finished, not models that were there all
        // along.
        QCOMPARE(ready, 0);
    }

    void tooLittleRoomWaits() {
        probe_.value = 100;
        auto d = make();
        d->start(true);
        // The 8000 is twice the 4000 bytes of the ".f16" weights, which grow to double size when
        // expanded. With 100 bytes free the gate reports the shortfall, need - 100. Insisting with
        // start(true) lifts only the refusal of metered networks, not this one.
        const qint64 need = 12000 + 8000 + ModelManifest::margin;  // files, expansion room, margin
        QCOMPARE(d->state(), State::waiting(ModelGate::space(need - 100)));
        QVERIFY(logged(QStringLiteral("model download waits: space(%1)").arg(need - 100)));
        // A network change does not leave the space gate.
        monitor_.report(kOnline);
        velmo::test::drainEvents();
        QCOMPARE(d->state(), State::waiting(ModelGate::space(need - 100)));
        QVERIFY(host_->requests().empty());
    }

    // A download held back by a missing network remembers that it was asked for: the report of a
    // usable path is enough to begin, without another start().
    void offlineWaitsAndStartsWhenBack() {
        serveAll();
        auto d = make();
        monitor_.report(kOffline);
        velmo::test::drainEvents();
        d->start(false);
        QCOMPARE(d->state(), State::waiting(ModelGate::offline()));
        QVERIFY(logged("model download waits: offline"));
        monitor_.report(kOnline);
        // Waits for ready itself, because waiting already counts as settled and settled() would
        // return at once.
        QVERIFY(waitUntil([&] { return d->state() == State::ready(); }));
    }

    void meteredWaitsUntilInsisted() {
        serveAll();
        auto d = make();
        monitor_.report(kMetered);
        velmo::test::drainEvents();
        d->start(false);
        QCOMPARE(d->state(), State::waiting(ModelGate::expensive()));
        // An unmetered network does not lift a refusal for a metered one.
        monitor_.report(kOnline);
        velmo::test::drainEvents();
        QCOMPARE(d->state(), State::waiting(ModelGate::expensive()));
        monitor_.report(kMetered);
        velmo::test::drainEvents();
        // The argument is the user's insistence, which lets this run go ahead on the metered path.
        d->start(true);
        QVERIFY(waitUntil([&] { return settled(*d); }));
        QCOMPARE(d->state(), State::ready());
    }

    // Putting the download off is not a refusal: it begins by itself on the first unmetered path,
    // while a metered one leaves it where it is.
    void laterStartsOnUnmeteredNetwork() {
        serveAll();
        auto d = make();
        d->later();
        monitor_.report(kMetered);
        velmo::test::drainEvents();
        QCOMPARE(d->state(), State::later());
        monitor_.report(kOnline);
        QVERIFY(waitUntil([&] { return d->state() == State::ready(); }));
    }

    void networkLostMidTransferResumesWhenBack() {
        FakeHttpServer::Reply cut{200, voice_, "application/octet-stream"};
        cut.dropAfter = 700;
        // The delay leaves time to report the loss of the network before the reply has ended.
        cut.delayMs = 150;
        host_->on("GET", "/eres2net-speaker/v1/model.onnx", cut);
        auto d = make();
        monitor_.report(kOnline);
        velmo::test::drainEvents();
        d->start(false);
        monitor_.report(kOffline);  // the path goes while the transfer runs
        QVERIFY(waitUntil([&] { return settled(*d); }));
        // The same kind of cut as in droppedTransferFailsThenResumes, but here the path is known
        // to be gone, so the run waits for the network instead of showing a failure.
        QCOMPARE(d->state(), State::waiting(ModelGate::offline()));
        serveAll();
        monitor_.report(kOnline);
        QVERIFY(waitUntil([&] { return d->state() == State::ready(); }));
        // The second request overall: the 700 bytes received before the cut were kept.
        QCOMPARE(host_->requests()[1].header("Range"), std::string("bytes=700-"));
        QCOMPARE(read(dir_->path() + "/voice/model.onnx"), QByteArray::fromStdString(voice_));
    }

    void onlyVoiceFollowsTheDisk() {
        serveAll();
        auto d = make();
        QVERIFY(!d->onlyVoice());
        // Fills the search pack only, so that the voice model becomes the one thing missing. Sizes
        // are enough for this.
        const auto p = packs();
        for (const auto& f : p[1].files)
            writePart(p[1].dir + "/" + f.name, std::string(static_cast<size_t>(f.size), 'x'));
        d->show(State::later());  // every assignment re-reads the disk
        QVERIFY(d->onlyVoice());
        QCOMPARE(d->voiceTotal(), 3000LL);
    }

    // The sizes are in decimal megabytes rounded to the nearest: 39,593,761 bytes show as 40MB.
    // The percentage is cut, not rounded: 20,000,000 of 39,593,761 is 50.5% and shows as 50%.
    void voiceRow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("percent");  // "-": no row
        QTest::addColumn<QString>("detail");
        using K = State::Kind;
        const QString tail = "MB · 다 받으면 다음 회의부터 누가 말했는지 나눠 보여 줘요";
        QTest::newRow("start of voice pack") << int(K::downloading) << 0LL << 39'593'761LL << "0%" << "0MB / 40" + tail;
        QTest::newRow("halfway") << int(K::downloading) << 20'000'000LL << 39'593'761LL << "50%" << "20MB / 40" + tail;
        QTest::newRow("half a megabyte rounds up") << int(K::downloading) << 1'500'000LL << 3'000'000LL << "50%" << "2MB / 3" + tail;
        // While the hash is checked every byte has arrived, so the row shows the full total and
        // ignores the 5 passed as done.
        QTest::newRow("verifying is full") << int(K::verifying) << 5LL << 39'593'761LL << "100%" << "40MB / 40" + tail;
        // A total of 0 must give 0% and not a division by zero.
        QTest::newRow("no total") << int(K::downloading) << 0LL << 0LL << "0%" << "0MB / 0" + tail;
        QTest::newRow("idle") << int(K::idle) << 0LL << 10LL << "-" << "";
        QTest::newRow("ready") << int(K::ready) << 0LL << 10LL << "-" << "";
        QTest::newRow("later") << int(K::later) << 0LL << 10LL << "-" << "";
        QTest::newRow("waiting") << int(K::waiting) << 0LL << 10LL << "-" << "";
    }
    void voiceRow() {
        QFETCH(int, kind);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, percent);
        QFETCH(QString, detail);
        State state;
        state.kind = static_cast<State::Kind>(kind);
        const auto row = ModelDownload::voiceRow(state, done, total);
        // Leaves before the checks below, which would read through an empty optional.
        if (percent == "-") {
            QVERIFY(!row);
            return;
        }
        QVERIFY(row);
        QCOMPARE(row->title, QStringLiteral("보이스 모델 받는 중"));
        QCOMPARE(row->percent, std::optional<QString>(percent));
        QCOMPARE(row->detail, detail);
        QVERIFY(!row->failed);
    }

    void voiceRowOfFailure() {
        const auto row = ModelDownload::voiceRow(State::failed("서버가 404로 답했어요"), 1, 2);
        QVERIFY(row);
        // A failed row has no percentage, and its detail is the failure's own message; the 1 and 2
        // passed as progress do not appear. The extra parentheses keep the macro from splitting
        // the braces at their commas.
        QCOMPARE(*row, (ModelDownload::VoiceRow{"보이스 모델을 받지 못했어요", std::nullopt, std::nullopt,
                                                "서버가 404로 답했어요", true}));
    }

    void sha256OfAFile() {
        const QString path = dir_->path() + "/abc";
        writePart(path, "abc");
        // The well-known SHA-256 test value for "abc", so the hash is checked against something
        // not computed by the same library as digest().
        QCOMPARE(ModelDownload::sha256(path),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // A file that cannot be read must throw; returning the hash of empty input would look like
        // an ordinary mismatch.
        QVERIFY_THROWS_EXCEPTION(PlatformError, ModelDownload::sha256(dir_->path() + "/missing"));
    }
};

VELMO_TEST_CLASS(ModelDownloadTest)
#include "ModelDownloadTest.moc"
