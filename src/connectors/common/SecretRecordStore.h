#pragma once
// One connection record kept as its JSON text in one secret-store item (account
// "connection" under the connector's service; the label is written when the item is
// created). Reading never fails: a missing or undecodable item reads as none and is left
// as it is. Tests install another TokenStore.
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "account/KeychainTokenStore.h"

namespace velmo {

template <typename Record>
class SecretRecordStore {
public:
    SecretRecordStore(QString service, QString label) : service_(std::move(service)), label_(std::move(label)) {}

    std::optional<Record> load() {
        std::lock_guard guard(mutex_);
        try {
            const auto text = store().read();
            return text ? Record::fromJson(text->toUtf8()) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    // Throws when the store refuses the record.
    void save(const Record& record) {
        std::lock_guard guard(mutex_);
        store().save(QString::fromUtf8(record.toJson()));
    }
    // A missing item or a refused removal is not reported.
    void remove() {
        std::lock_guard guard(mutex_);
        try {
            store().remove();
        } catch (...) {
        }
    }

    // The store itself; callers on several threads go through load, save and remove.
    TokenStore& store() {
        std::lock_guard guard(mutex_);
        if (!store_)
            store_ = std::make_shared<KeychainTokenStore>(service_, QStringLiteral("connection"), label_);
        return *store_;
    }
    void setStore(std::shared_ptr<TokenStore> store) {
        std::lock_guard guard(mutex_);
        store_ = std::move(store);
    }

private:
    QString service_;
    QString label_;
    std::shared_ptr<TokenStore> store_;
    // The record is read off the main thread at launch while the main thread may write it.
    std::recursive_mutex mutex_;
};

}  // namespace velmo
