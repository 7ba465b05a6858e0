// The model manifest and the rules over the disk: presence, what is left to fetch, the
// room to reserve, the admission of a download.
#include <QDir>
#include <QJsonArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/models/FreeSpaceProbe.h"
#include "engine/models/ModelDownload.h"
#include "engine/models/ModelManifest.h"
#include "platform/Endpoints.h"
#include "support/TestMain.h"

using namespace velmo;

// Lets a test table carry the type through addColumn and QFETCH. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(QProcessEnvironment)

namespace {

// These sizes belong together: kExpanded is twice kHalf, and kAll is kVoice plus the search pack's
// 1,151,218,048 bytes. If a shipped file changes size, they all have to be worked out again.
constexpr qint64 kVoice = 39'593'761;
constexpr qint64 kHalf = 1'133'410'304;
constexpr qint64 kExpanded = 2'266'820'608;
constexpr qint64 kAll = 1'190'811'809;

// Files of any size cost nothing: they are sparse.
void makeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncating first lets a test call this again for the same path to make the file larger or
    // smaller.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.resize(size));
}

// Starts from an empty environment rather than the one of the process, so variables set on the
// machine cannot change a result. An empty value is inserted as well, which differs from a
// variable that is not set.
QProcessEnvironment envWith(std::initializer_list<std::pair<const char*, const char*>> values) {
    QProcessEnvironment env;
    for (const auto& [k, v] : values)
        env.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    return env;
}

// Answers with a fixed amount and records which folders were asked about. The list is mutable
// because available() is const.
class FixedProbe final : public FreeSpaceProbe {
public:
    std::optional<qint64> value;
    mutable QStringList asked;
    std::optional<qint64> available(const QString& path) const override {
        asked.append(path);
        return value;
    }
};

// Reports no path, so the download under test never reacts to the network.
class SilentMonitor final : public NetworkMonitor {
public:
    void start() override {}
};

}  // namespace

class ModelManifestTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QList<ModelPack> packs_;

    // The order is fixed, voice first and search second; the tests rely on these positions.
    const ModelPack& voice() const { return packs_[0]; }
    const ModelPack& search() const { return packs_[1]; }

    // The shipped bundle information with a model host named over it, as a packager does.
    static QJsonObject hosted() {
        return Endpoints::merged(Endpoints::bundleInfo(),
                                 QJsonObject{{"endpoints", QJsonObject{{"models", "https://models.velmo.ai"}}}});
    }

private slots:
    void init() {
        QVERIFY(home_.isValid());
        // The temporary folder is one for the whole class, so it is emptied and made again before
        // every test. Files left by one test would otherwise count as installed in the next.
        QDir(home_.path()).removeRecursively();
        QDir().mkpath(home_.path());
        packs_ = ModelManifest::packs(QProcessEnvironment(), home_.path(), hosted());
    }

    void shippedManifest() {
        QCOMPARE(packs_.size(), 2);
        QCOMPARE(voice().name, QStringLiteral("voice"));
        QCOMPARE(search().name, QStringLiteral("search"));
        QCOMPARE(voice().base, QUrl(QStringLiteral("https://models.velmo.ai/eres2net-speaker/v1/")));
        QCOMPARE(search().base, QUrl(QStringLiteral("https://models.velmo.ai/bge-m3/v1/")));
        QCOMPARE(voice().dir, home_.path() + QStringLiteral("/.local/share/Velmo/models/eres2net-speaker"));
        QCOMPARE(search().dir, home_.path() + QStringLiteral("/.local/share/Velmo/models/bge-m3-onnx"));
        QStringList names;
        for (const auto& f : search().files)
            names << f.name;
        // The order is checked because other tests take files[2] to be the half-precision weights.
        QCOMPARE(names, (QStringList{"model.onnx", "tokenizer.json", "model.onnx_data.f16"}));
        QCOMPARE(ModelManifest::total({voice()}), kVoice);
        QCOMPARE(ModelManifest::total({search()}), 1'151'218'048LL);
        QCOMPARE(ModelManifest::total(packs_), kAll);
        // The address of a file is the pack's base followed by the file's name.
        QCOMPARE(search().url(search().files[2]),
                 QUrl(QStringLiteral("https://models.velmo.ai/bge-m3/v1/model.onnx_data.f16")));
    }

    void environment_data() {
        QTest::addColumn<QProcessEnvironment>("env");
        QTest::addColumn<QString>("voiceDir");  // "~" stands for the home folder
        QTest::addColumn<QString>("searchDir");
        QTest::addColumn<QString>("searchBase");

        const QString vd = "~/.local/share/Velmo/models/eres2net-speaker";
        const QString sd = "~/.local/share/Velmo/models/bge-m3-onnx";
        const QString sb = "https://models.velmo.ai/bge-m3/v1/";
        // The variable names a file while a pack needs a folder, so the file's parent is taken.
        QTest::newRow("voice model file names its folder")
            << envWith({{"VELMO_VOICE_MODEL", "/opt/voices/speaker.bin"}}) << "/opt/voices" << sd << sb;
        QTest::newRow("empty voice model ignored") << envWith({{"VELMO_VOICE_MODEL", ""}}) << vd << sd << sb;
        QTest::newRow("model dir") << envWith({{"VELMO_MODEL_DIR", "/srv/bge"}}) << vd << "/srv/bge" << sb;
        QTest::newRow("empty model dir ignored") << envWith({{"VELMO_MODEL_DIR", ""}}) << vd << sd << sb;
        // VELMO_MODEL_URL replaces the whole base of the search pack, exactly as given: neither
        // the pack's path nor a final slash is added. VELMO_MODELS_URL, further down, replaces
        // only the host, and the path of each pack still follows.
        QTest::newRow("search address") << envWith({{"VELMO_MODEL_URL", "http://127.0.0.1:9/m"}}) << vd << sd
                                        << "http://127.0.0.1:9/m";
        // Unlike the two folder variables, an empty value counts here: it leaves the search pack
        // without an address.
        QTest::newRow("empty search address still replaces") << envWith({{"VELMO_MODEL_URL", ""}}) << vd << sd << "";
        // The slash at the end of the given host is not doubled.
        QTest::newRow("model host") << envWith({{"VELMO_MODELS_URL", "http://127.0.0.1:7/"}}) << vd << sd
                                    << "http://127.0.0.1:7/bge-m3/v1/";
        QTest::newRow("data home") << envWith({{"XDG_DATA_HOME", "/data"}}) << "/data/Velmo/models/eres2net-speaker"
                                   << "/data/Velmo/models/bge-m3-onnx" << sb;
        // The XDG base directory rules call for absolute paths, so a relative one falls back to
        // ~/.local/share.
        QTest::newRow("relative data home ignored") << envWith({{"XDG_DATA_HOME", "data"}}) << vd << sd << sb;
    }
    void environment() {
        QFETCH(QProcessEnvironment, env);
        QFETCH(QString, voiceDir);
        QFETCH(QString, searchDir);
        QFETCH(QString, searchBase);
        const auto packs = ModelManifest::packs(env, home_.path(), hosted());
        // Takes its argument by value because replace() changes the string in place, and the
        // fetched column should stay as it is.
        auto expand = [this](QString s) { return s.replace(QLatin1Char('~'), home_.path()); };
        QCOMPARE(packs[0].dir, expand(voiceDir));
        QCOMPARE(packs[1].dir, expand(searchDir));
        QCOMPARE(packs[1].base.toString(), searchBase);
        // The voice pack's address has no override of its own.
        QVERIFY(packs[0].base.toString().endsWith(QStringLiteral("/eres2net-speaker/v1/")));
    }

    // Without a model host the packs have no address at all (never one relative to nothing),
    // so nothing is downloaded; VELMO_MODEL_URL still gives the search pack one.
    void noModelHost() {
        QJsonObject bundle = Endpoints::bundleInfo();
        // Overwrites the endpoints with an empty object, so a host named in the bundle itself
        // cannot slip in.
        bundle.insert("endpoints", QJsonObject{});
        const auto packs = ModelManifest::packs(QProcessEnvironment(), home_.path(), bundle);
        QCOMPARE(packs.size(), 2);
        for (const auto& p : packs) {
            QVERIFY2(p.base.isEmpty(), qPrintable(p.base.toString()));
            // An empty base must give an empty address. Joining the file name to it would produce
            // the relative "model.onnx", which looks like an address but leads nowhere.
            QVERIFY(p.url(p.files[0]).isEmpty());
        }
        QVERIFY(!ModelManifest::downloadable(packs));
        QVERIFY(ModelManifest::downloadable(packs_));
        QCOMPARE(packs[1].files.size(), 3);  // sizes are still known for what is installed
        const auto given = ModelManifest::packs(envWith({{"VELMO_MODEL_URL", "http://127.0.0.1:9/m"}}), home_.path(), bundle);
        QVERIFY(given[0].base.isEmpty());
        // The given base has no final slash, so it is added when the file name is joined;
        // otherwise the name would replace the last segment "m".
        QCOMPARE(given[1].url(given[1].files[0]), QUrl("http://127.0.0.1:9/m/model.onnx"));
        QVERIFY(!ModelManifest::downloadable(given));  // the voice pack still has none
    }

    // A catalog entry replaces the list of files of its own pack only. The address is still built
    // from the host and the pack's path.
    void bundleCatalogReplacesFiles() {
        QJsonObject bundle{{"endpoints", QJsonObject{{"models", "http://host:1"}}},
                           {"models", QJsonObject{{"voice", QJsonObject{{"files", QJsonArray{QJsonObject{
                                                                          {"name", "v.bin"},
                                                                          {"size", 12},
                                                                          {"sha256", "AB"}}}}}}}}};
        const auto packs = ModelManifest::packs(QProcessEnvironment(), home_.path(), bundle);
        // The hash is brought to lower case, "AB" to "ab", so it can be compared with a digest
        // printed in lower-case hex.
        QCOMPARE(packs[0].files, (QList<ModelFile>{{"v.bin", 12, "ab"}}));
        QCOMPARE(packs[0].base, QUrl("http://host:1/eres2net-speaker/v1/"));
        QCOMPARE(packs[1].files.size(), 3);  // no catalog entry: the built-in files
    }

    void emptyFolders() {
        qint64 remaining = 0;
        for (const auto& p : packs_)
            remaining += ModelManifest::remaining(p.files, p.dir);
        QCOMPARE(remaining, kAll);
        // The half-precision weights are expanded into a second file of twice their size, 2 *
        // 1,133,410,304 bytes, and room for it is reserved on top of the download.
        QCOMPARE(ModelManifest::unpackRoom(packs_), kExpanded);
        // What is left to fetch, plus the room to expand, plus the margin: 1,190,811,809 +
        // 2,266,820,608 + 500,000,000 = 3,957,632,417.
        QCOMPARE(ModelManifest::need(packs_), 3'957'632'417LL);
        QVERIFY(!ModelDownload::onlyVoice(packs_));
    }

    void presence() {
        const ModelFile& voiceFile = voice().files[0];
        const QString path = voice().dir + "/model.onnx";
        makeFile(path, kVoice - 1);  // one byte short: not present, whatever its content
        QVERIFY(!ModelManifest::have(voiceFile, voice().dir));
        // A finished name with the wrong size gives no credit: the whole file is still to be
        // fetched.
        QCOMPARE(ModelManifest::remaining(voice().files, voice().dir), kVoice);
        makeFile(path + ".part", 1000);  // the partial download decides what is left
        QCOMPARE(ModelManifest::remaining(voice().files, voice().dir), kVoice - 1000);
        // The difference would be -5 and is held at 0, so an oversized part cannot lower the sum
        // over the other files.
        makeFile(path + ".part", kVoice + 5);  // larger than the file: nothing left
        QCOMPARE(ModelManifest::remaining(voice().files, voice().dir), 0LL);
        makeFile(path + ".part", 0);
        QCOMPARE(ModelManifest::remaining(voice().files, voice().dir), kVoice);
        // The empty part is still lying there; a finished file of the right size settles the
        // matter before any part is looked at.
        makeFile(path, kVoice);
        QVERIFY(ModelManifest::have(voiceFile, voice().dir));
        QCOMPARE(ModelManifest::remaining(voice().files, voice().dir), 0LL);
        // -1 tells a missing file from an empty one, whose size is 0.
        QCOMPARE(ModelManifest::size(voice().dir + "/missing"), -1LL);
    }

    void halfPrecisionWeights() {
        const ModelFile& half = search().files[2];
        QVERIFY(ModelManifest::isHalfPrecision(half));
        // The expanded file, named without ".f16", stands in for the half-precision one: once it
        // exists at exactly twice the size, nothing is left to fetch and no room is needed.
        makeFile(search().dir + "/model.onnx_data", kExpanded);
        QVERIFY(ModelManifest::have(half, search().dir));
        QCOMPARE(ModelManifest::unpackRoom(packs_), 0LL);
        // One byte too many and it counts for nothing: the weights are missing again and the room
        // is reserved again.
        makeFile(search().dir + "/model.onnx_data", kExpanded + 1);
        QVERIFY(!ModelManifest::have(half, search().dir));
        QCOMPARE(ModelManifest::unpackRoom(packs_), kExpanded);
        QFile::remove(search().dir + "/model.onnx_data");
        // The finished half-precision file still needs room to be expanded.
        makeFile(search().dir + "/model.onnx_data.f16", kHalf);
        QVERIFY(ModelManifest::have(half, search().dir));
        // Having the file and needing room are separate questions. The download is complete here,
        // yet the expansion has still to be done.
        QCOMPARE(ModelManifest::unpackRoom(packs_), kExpanded);
    }

    void onlyVoice() {
        makeFile(search().dir + "/model.onnx", 724'923);
        makeFile(search().dir + "/tokenizer.json", 17'082'821);
        // The search pack still lacks its weights, so the voice model is not the only thing
        // missing.
        QVERIFY(!ModelDownload::onlyVoice(packs_));
        makeFile(search().dir + "/model.onnx_data", kExpanded);
        QVERIFY(ModelDownload::onlyVoice(packs_));
        makeFile(voice().dir + "/model.onnx", kVoice);
        // With the voice model in place nothing is missing at all, and the answer turns false
        // again.
        QVERIFY(!ModelDownload::onlyVoice(packs_));
    }

    void admission_data() {
        QTest::addColumn<qint64>("freeOffset");  // free = need + offset; LLONG_MIN: unknown (-1)
        QTest::addColumn<int>("network");        // 0 none seen, 1 usable, 2 offline, 3 expensive, 4 constrained
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("gate");
        // A marker far from any real offset, because small negative values such as -1 are used as
        // genuine shortfalls.
        constexpr qint64 unknown = std::numeric_limits<qint64>::min();
        QTest::newRow("one byte short") << -1LL << 1 << false << "space(1)";
        QTest::newRow("exactly enough") << 0LL << 1 << false << "go";
        QTest::newRow("unknown room is enough") << unknown << 1 << false << "go";
        // Both gates would refuse here. The room is checked first, so its answer is the one given.
        QTest::newRow("space before network") << -10LL << 2 << false << "space(10)";
        // Insisting does not help without a network; it only overrides the refusal of an expensive
        // or constrained one.
        QTest::newRow("offline") << 5LL << 2 << true << "offline";
        QTest::newRow("metered") << 5LL << 3 << false << "expensive";
        QTest::newRow("metered, insisted") << 5LL << 3 << true << "go";
        QTest::newRow("constrained") << 5LL << 4 << false << "expensive";
        // Before the first report the network is given the benefit of the doubt, or a start right
        // after launch would be held back for nothing.
        QTest::newRow("no path seen yet") << 5LL << 0 << false << "go";
    }
    void admission() {
        QFETCH(qint64, freeOffset);
        QFETCH(int, network);
        QFETCH(bool, force);
        QFETCH(QString, gate);
        // The folders are empty in this test, so this is the full need, and each offset is
        // measured from it: need - 1 bytes free leaves the gate "space(1)".
        const qint64 need = ModelManifest::need(packs_);
        const qint64 free = freeOffset == std::numeric_limits<qint64>::min() ? -1 : need + freeOffset;
        // Stays empty for network 0, which is how "no path seen yet" is passed on.
        std::optional<NetworkPath> path;
        if (network == 1)
            path = NetworkPath{true, false, false};
        if (network == 2)
            path = NetworkPath{false, false, false};
        if (network == 3)
            path = NetworkPath{true, true, false};
        if (network == 4)
            path = NetworkPath{true, false, true};
        QCOMPARE(ModelManifest::admit(packs_, free, path, force).toString(), gate);
    }

    void freeSpaceProbesTheNextFolder() {
        FixedProbe probe;
        SilentMonitor monitor;
        probe.value = 123;
        // The clock and the network manager may be null because this test never starts a download.
        ModelDownload download(packs_, ModelDownloadServices{nullptr, &monitor, &probe, nullptr});
        // The voice folder does not exist yet: its parent is asked.
        QCOMPARE(download.freeSpace(), 123LL);
        QCOMPARE(probe.asked.last(), QFileInfo(voice().dir).absolutePath());
        makeFile(voice().dir + "/model.onnx", kVoice);
        QCOMPARE(download.freeSpace(), 123LL);
        // The voice pack is complete, so the question moves on to the search pack. Its folder is
        // missing, so its parent is asked, which is the same folder as before; the next step, with
        // the search folder made, tells the two packs apart.
        QCOMPARE(probe.asked.last(), QFileInfo(search().dir).absolutePath());
        QDir().mkpath(search().dir);
        download.freeSpace();
        QCOMPARE(probe.asked.last(), search().dir);
        probe.value.reset();
        // An empty answer from the probe becomes -1, the value that the admission takes as unknown
        // and lets pass.
        QCOMPARE(download.freeSpace(), -1LL);
    }

    void systemProbeReadsTheVolume() {
        const auto bytes = FreeSpaceProbe::system()->available(home_.path());
        QVERIFY(bytes && *bytes > 0);
        // The system gives no answer for a folder that does not exist, which is why freeSpace()
        // asks about the parent until the folder has been made.
        QVERIFY(!FreeSpaceProbe::system()->available(home_.path() + "/no/such/folder"));
    }
};

VELMO_TEST_CLASS(ModelManifestTest)
#include "ModelManifestTest.moc"
