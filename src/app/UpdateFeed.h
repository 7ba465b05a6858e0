#pragma once
// The update feed: a JSON document at the bundle information's "updateFeed" address that
// lists the published versions with the page where each can be downloaded:
//
//   {"versions": [{"version": "0.3.0", "page": "https://…/download",
//                  "notes": "https://…/notes/0.3.0", "fullNotes": "https://…/notes"}]}
//
// "notes" and "fullNotes" are optional. A version is dot-separated whole numbers; pages and
// notes must be http or https addresses (anything else is never opened), and an entry that
// breaks these rules is skipped.
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace velmo {

// One published version.
struct UpdateItem {
    QString version;  // display version, e.g. "0.3.0"
    QUrl page;        // where to download it
    QUrl notes;       // release notes of this version; may be empty
    QUrl fullNotes;   // release notes of every version; may be empty
    bool operator==(const UpdateItem&) const = default;
};

// Why a check or an update stopped.
struct UpdateError {
    QString domain;
    int code = 0;
    QString description;
};

class UpdateFeed {
public:
    static inline const QString errorDomain = QStringLiteral("ai.velmo.updater");
    enum Code {
        feedUnreadable = 1000,  // the document is not a feed
        noUpdate = 1001,        // nothing newer than the installed version
        feedUnreachable = 1002, // no answer, or an answer other than 200
    };

    struct Result {
        std::optional<UpdateError> error;
        QList<UpdateItem> items;
    };

    explicit UpdateFeed(QUrl address, int timeoutMs = 20'000) : address_(std::move(address)), timeoutMs_(timeoutMs) {}

    // Far above a feed of many releases.
    static constexpr qint64 maxDocumentBytes = 4 * 1024 * 1024;

    QUrl address() const { return address_; }
    // Reads the feed. Throws Cancelled when the token stops. A document longer than
    // maxDocumentBytes is cut while it arrives and the feed counts as unreachable.
    QCoro::Task<Result> fetch(std::stop_token token = {}) const;

    // The feed's entries; an unreadable document gives feedUnreadable.
    static Result parse(const QByteArray& document);
    // The newest entry newer than `installed`, if any.
    static std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const QString& installed);
    // Compares dot-separated versions numerically ("0.10" > "0.9", "1.0" == "1.0.0").
    // Nothing when either is not such a version.
    static std::optional<int> compare(const QString& a, const QString& b);

    // The feed address of this build: VELMO_UPDATE_FEED_URL, else the bundle information's
    // "updateFeed"; empty when neither is set (updates are then off), and when the address
    // is neither https nor http on 127.0.0.1 (logged once a call).
    static QUrl configuredAddress();

private:
    QUrl address_;
    int timeoutMs_;
};

}  // namespace velmo
