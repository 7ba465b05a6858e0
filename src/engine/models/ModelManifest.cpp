/*
 * Works out what each model pack consists of, where it is fetched from and where it is kept, then
 * decides from file sizes alone whether a download may start. packs() layers environment variables
 * over the bundle information over built-in defaults. admit() takes those packs and calls need(),
 * which adds up the bytes still to fetch, the room for expanding the half-precision weights and a
 * fixed margin. have() is the shared test for a finished file, used by both installed() and
 * remaining(). No state is kept between calls, so each answer reflects the disk at that moment.
 */
#include "engine/models/ModelManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include "platform/Endpoints.h"
#include "platform/Log.h"

namespace velmo {

namespace {

// Shared by the default table and isHalfPrecision(), so the entry and the test that gives it
// special treatment cannot drift apart.
const QString kHalfName = QStringLiteral("model.onnx_data.f16");

struct PackDefault {
    const char* name;
    const char* path;
    QList<ModelFile> files;
};

// Names and sizes as the model host serves them; the digests are deployment values that
// the bundle information carries.
const QList<PackDefault>& defaults() {
    static const QList<PackDefault> list{
        {"voice", "/eres2net-speaker/v1/", {{QStringLiteral("model.onnx"), 39'593'761, {}}}},
        {"search",
         "/bge-m3/v1/",
         {{QStringLiteral("model.onnx"), 724'923, {}},
          {QStringLiteral("tokenizer.json"), 17'082'821, {}},
          {kHalfName, 1'133'410'304, {}}}},
    };
    return list;
}

// A relative XDG_DATA_HOME is ignored like an empty one, so the result does not depend on the
// working directory. With home "/home/u" the fallback is "/home/u/.local/share/Velmo".
QString dataRoot(const QProcessEnvironment& env, const QString& home) {
    QString base = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = home + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Velmo"));
}

// A non-empty "files" list replaces the built-in one as a whole; the two are never merged, so a
// bundle that names one file must name them all. Digests are lowercased to keep the form ModelFile
// promises.
QList<ModelFile> filesOf(const QJsonObject& pack, const QList<ModelFile>& fallback) {
    const QJsonArray list = pack.value(QStringLiteral("files")).toArray();
    if (list.isEmpty())
        return fallback;
    QList<ModelFile> files;
    for (const auto& v : list) {
        const QJsonObject o = v.toObject();
        files.append(ModelFile{o.value(QStringLiteral("name")).toString(),
                               static_cast<qint64>(o.value(QStringLiteral("size")).toDouble(-1)),
                               o.value(QStringLiteral("sha256")).toString().toLower()});
    }
    return files;
}

QString join(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name; }

}  // namespace

QUrl ModelPack::url(const ModelFile& file) const {
    if (base.isEmpty())
        return {};  // no host: the pack cannot be downloaded
    QUrl u = base;
    // Only the path is changed, so a query in the base survives. "/bge-m3/v1" and "/bge-m3/v1/"
    // both lead to "/bge-m3/v1/model.onnx".
    QString path = u.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    u.setPath(path + file.name);
    return u;
}

// VELMO_VOICE_MODEL names the model file, so its parent becomes the pack folder; VELMO_MODEL_DIR
// in searchDir() is the folder itself.
QString ModelManifest::voiceDir(const QProcessEnvironment& env, const QString& home) {
    const QString file = env.value(QStringLiteral("VELMO_VOICE_MODEL"));
    if (!file.isEmpty())
        return QFileInfo(file).absolutePath();
    return dataRoot(env, home) + QStringLiteral("/models/eres2net-speaker");
}

QString ModelManifest::searchDir(const QProcessEnvironment& env, const QString& home) {
    const QString dir = env.value(QStringLiteral("VELMO_MODEL_DIR"));
    if (!dir.isEmpty())
        return dir;
    return dataRoot(env, home) + QStringLiteral("/models/bge-m3-onnx");
}

QList<ModelPack> ModelManifest::packs(const QProcessEnvironment& env, const QString& home) {
    return packs(env, home, Endpoints::bundleInfo());
}

QList<ModelPack> ModelManifest::packs(const QProcessEnvironment& env, const QString& home, const QJsonObject& bundle) {
    const QString hostVariable = Endpoints::overrideVariable(QStringLiteral("models"));
    QString host = env.value(hostVariable);
    if (host.isEmpty())
        host = bundle.value(QStringLiteral("endpoints")).toObject().value(QStringLiteral("models")).toString();
    // The built-in paths start with a slash, so trailing ones on the host would double up when the
    // two are joined below.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QJsonObject catalog = bundle.value(QStringLiteral("models")).toObject();

    QList<ModelPack> out;
    for (const PackDefault& d : defaults()) {
        const QString name = QString::fromLatin1(d.name);
        const QJsonObject entry = catalog.value(name).toObject();
        QString path = entry.value(QStringLiteral("path")).toString();
        if (path.isEmpty())
            path = QString::fromLatin1(d.path);
        ModelPack pack;
        pack.name = name;
        // Without a model host there is nowhere to download from: no address at all, never
        // a path that would resolve against whatever page happens to be current.
        if (!host.isEmpty())
            pack.base = QUrl(host + path);
        pack.files = filesOf(entry, d.files);
        if (name == QLatin1String("voice")) {
            pack.dir = voiceDir(env, home);
        } else {
            pack.dir = searchDir(env, home);
            // Tested with contains(), not for emptiness: setting the variable to an empty text
            // clears the address and makes the pack undownloadable. It also works without a model
            // host, but then the voice pack still has no address.
            if (env.contains(QStringLiteral("VELMO_MODEL_URL"))) {
                pack.base = QUrl(env.value(QStringLiteral("VELMO_MODEL_URL")));
                if (!pack.base.isValid() || pack.base.isRelative())
                    Log::info(QStringLiteral("model download: VELMO_MODEL_URL is not an absolute address"));
            }
        }
        out.append(pack);
    }
    return out;
}

// One pack without an absolute address makes the whole set undownloadable, and an empty set counts
// as undownloadable too.
bool ModelManifest::downloadable(const QList<ModelPack>& packs) {
    for (const auto& p : packs)
        if (p.base.isEmpty() || p.base.isRelative())
            return false;
    return !packs.isEmpty();
}

qint64 ModelManifest::size(const QString& path) {
    QFileInfo info(path);
    if (!info.exists())
        return -1;
    return info.size();
}

bool ModelManifest::isHalfPrecision(const ModelFile& file) { return file.name == kHalfName; }

QString ModelManifest::expandedName() { return QStringLiteral("model.onnx_data"); }

// Compares sizes only; the digest is not looked at here. For the half-precision file, an expanded
// file of exactly twice the size also counts: 1,133,410,304 bytes listed matches 2,266,820,608 on
// disk. That lets the smaller file be removed after expansion without being fetched again.
bool ModelManifest::have(const ModelFile& file, const QString& dir) {
    if (size(join(dir, file.name)) == file.size)
        return true;
    if (isHalfPrecision(file))
        return size(join(dir, expandedName())) == 2 * file.size;
    return false;
}

bool ModelManifest::installed(const QList<ModelFile>& files, const QString& dir) {
    for (const auto& f : files)
        if (!have(f, dir))
            return false;
    return true;
}

// Bytes still to fetch. Finished files cost nothing, and a partial download is credited: a
// 39,593,761-byte file with 10,000,000 bytes in its ".part" leaves 29,593,761.
qint64 ModelManifest::remaining(const QList<ModelFile>& files, const QString& dir) {
    qint64 sum = 0;
    for (const auto& f : files) {
        if (have(f, dir))
            continue;
        // size() gives -1 for a missing ".part", which the clamp turns into 0; an oversized one is
        // cut to the full size, so no file can lower the sum for the others.
        const qint64 part = std::clamp<qint64>(size(join(dir, f.name + QStringLiteral(".part"))), 0, f.size);
        sum += f.size - part;
    }
    return sum;
}

qint64 ModelManifest::total(const QList<ModelPack>& packs) {
    qint64 sum = 0;
    for (const auto& p : packs)
        for (const auto& f : p.files)
            sum += f.size;
    return sum;
}

// Gives twice the listed size until the expanded file has exactly that size, then 0. A partly
// written expanded file earns no credit.
qint64 ModelManifest::unpackRoom(const QList<ModelPack>& packs) {
    qint64 room = 0;
    for (const auto& p : packs) {
        for (const auto& f : p.files) {
            if (!isHalfPrecision(f))
                continue;
            // Counted even while the half-precision file is complete: expanding it needs the room.
            if (size(join(p.dir, expandedName())) != 2 * f.size)
                room += 2 * f.size;
        }
    }
    return room;
}

// With the built-in list and empty folders this is 1,190,811,809 to fetch, 2,266,820,608 to expand
// and 500,000,000 of margin, 3,957,632,417 in all. The margin stays even when everything is
// installed.
qint64 ModelManifest::need(const QList<ModelPack>& packs) {
    qint64 sum = 0;
    for (const auto& p : packs)
        sum += remaining(p.files, p.dir);
    return sum + unpackRoom(packs) + margin;
}

// The order of checks decides which reason is reported: lack of space hides being offline, and
// being offline hides a metered network. `force` lifts only the last check, so it never overrides
// the other two.
ModelGate ModelManifest::admit(const QList<ModelPack>& packs, qint64 free, const std::optional<NetworkPath>& path,
                               bool force) {
    const qint64 needed = need(packs);
    // A negative `free` means unknown and skips the check instead of blocking. Exactly enough room
    // passes; otherwise the gate carries the shortfall, not the total.
    if (free >= 0 && free < needed)
        return ModelGate::space(needed - free);
    const NetworkPath facts = path.value_or(NetworkPath{});
    if (!facts.satisfied)
        return ModelGate::offline();
    if ((facts.expensive || facts.constrained) && !force)
        return ModelGate::expensive();
    return ModelGate::go();
}

}  // namespace velmo
