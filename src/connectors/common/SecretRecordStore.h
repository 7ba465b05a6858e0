#pragma once
// One connection record kept as its JSON text in one secret-store item (account
// "connection" under the connector's service; the label is written when the item is
// created). Reading never fails: a missing or undecodable item reads as none and is left
// as it is. Tests install another TokenStore.
#include <QString>
#include <memory>
#include <optional>

#include "account/KeychainTokenStore.h"

namespace velmo {

template <typename Record>
class SecretRecordStore {
public:
    SecretRecordStore(QString service, QString label) : service_(std::move(service)), label_(std::move(label)) {}

    std::optional<Record> load() {
        try {
            const auto text = store().read();
            return text ? Record::fromJson(text->toUtf8()) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    // Throws when the store refuses the record.
    void save(const Record& record) { store().save(QString::fromUtf8(record.toJson())); }
    // A missing item or a refused removal is not reported.
    void remove() {
        try {
            store().remove();
        } catch (...) {
        }
    }

    TokenStore& store() {
        if (!store_)
            store_ = std::make_shared<KeychainTokenStore>(service_, QStringLiteral("connection"), label_);
        return *store_;
    }
    void setStore(std::shared_ptr<TokenStore> store) { store_ = std::move(store); }

private:
    QString service_;
    QString label_;
    std::shared_ptr<TokenStore> store_;
};

}  // namespace velmo
