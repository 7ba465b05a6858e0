#pragma once
// The engine's two model packs (voice first, then search): their files, sizes and digests,
// where they come from and which folder keeps them, and the rules over the disk that the
// download applies. Only file sizes and volume capacity are read here, never content.
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <optional>

#include "engine/models/ModelGate.h"
#include "engine/models/NetworkMonitor.h"

namespace velmo {

struct ModelFile {
    QString name;    // inside the pack folder; also the last component of its address
    qint64 size = 0;
    QString sha256;  // 64 lowercase hexadecimal digits
    bool operator==(const ModelFile&) const = default;
};

struct ModelPack {
    QString name;  // "voice" or "search"
    QUrl base;     // remote folder; empty when no model host is named (not downloadable)
    QString dir;   // local folder of the finished files and their ".part" downloads
    QList<ModelFile> files;
    bool operator==(const ModelPack&) const = default;

    QUrl url(const ModelFile& file) const;  // `base` with the file's name as one more component; empty without one
};

class ModelManifest {
public:
    ModelManifest() = delete;

    // Spare room kept on top of what the download needs.
    static constexpr qint64 margin = 500'000'000;

    // The packs, voice first. The files, sizes and digests come from the bundle
    // information's "models" member (built-in names and sizes where it has none); the host
    // from its "models" address (VELMO_MODELS_URL overrides it); VELMO_MODEL_URL replaces
    // the search pack's address, VELMO_VOICE_MODEL and VELMO_MODEL_DIR move the folders.
    static QList<ModelPack> packs(const QProcessEnvironment& env, const QString& home);
    static QList<ModelPack> packs(const QProcessEnvironment& env, const QString& home, const QJsonObject& bundle);
    // Whether every pack has an address to fetch it from (none has without a model host).
    static bool downloadable(const QList<ModelPack>& packs);
    static QString voiceDir(const QProcessEnvironment& env, const QString& home);
    static QString searchDir(const QProcessEnvironment& env, const QString& home);

    // Byte size of a file, -1 when it is missing or unreadable.
    static qint64 size(const QString& path);
    static bool have(const ModelFile& file, const QString& dir);
    static bool installed(const QList<ModelFile>& files, const QString& dir);
    static qint64 remaining(const QList<ModelFile>& files, const QString& dir);
    static qint64 total(const QList<ModelPack>& packs);
    static qint64 unpackRoom(const QList<ModelPack>& packs);
    // Bytes the volume must offer before a download may start.
    static qint64 need(const QList<ModelPack>& packs);

    // The admission rule: `free` -1 when unknown; no path means usable and unmetered.
    // Gives `go` when the download may run now.
    static ModelGate admit(const QList<ModelPack>& packs, qint64 free, const std::optional<NetworkPath>& path, bool force);

    // The half-precision weights are served as "model.onnx_data.f16"; something else may
    // expand them into "model.onnx_data" of twice the size, which then counts instead.
    static bool isHalfPrecision(const ModelFile& file);
    static QString expandedName();
};

}  // namespace velmo
