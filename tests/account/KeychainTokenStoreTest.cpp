// ctest-labels: keyring
#include <QProcess>
#include <QTest>
#include <QUuid>

#include "account/KeychainTokenStore.h"
#include "account/MemoryTokenStore.h"
#include "support/TestMain.h"

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

using namespace velmo;

namespace {

// A static object, since the pointer is used after this function has returned. With
// SECRET_SCHEMA_NONE the schema name takes part in matching, so a search with it passes over items
// saved without that name. The null attribute name ends the list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "ai.velmo.Secret",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct Item {
    QString label;
    QByteArray secret;
};

// Every item of the schema with that service and account, read straight from the service.
QList<Item> items(const QString& service, const QString& account) {
    QList<Item> out;
    GError* error = nullptr;
    // SECRET_SEARCH_ALL asks for every match, so a duplicate item shows in the size of the list
    // instead of hiding behind the first. The temporaries from toUtf8() live until the call has
    // returned, and the last nullptr ends the attribute arguments.
    GList* found = secret_password_search_sync(
        schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error, "service", service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    // A failed search gives the same empty list as no match.
    if (error) {
        g_error_free(error);
        return out;
    }
    for (GList* it = found; it; it = it->next) {
        auto* retrievable = SECRET_RETRIEVABLE(it->data);
        gchar* label = secret_retrievable_get_label(retrievable);
        SecretValue* value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, nullptr);
        gsize length = 0;
        // A secret that cannot be retrieved becomes an empty array: data stays null and length 0.
        // The bytes belong to value, so they are copied into the Item before the reference is
        // dropped.
        const gchar* data = value ? secret_value_get(value, &length) : nullptr;
        out << Item{QString::fromUtf8(label), QByteArray(data, static_cast<qsizetype>(length))};
        if (value)
            secret_value_unref(value);
        g_free(label);
    }
    // The search hands over the list and a reference to each item; both are released here.
    g_list_free_full(found, g_object_unref);
    return out;
}

// Writes straight to the service instead of through save(), which takes text, so that a test can
// plant arbitrary bytes. A failing QVERIFY2 marks the test as failed but returns from this helper
// alone.
void storeRaw(const QString& service, const QString& account, const QByteArray& bytes) {
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error, "service",
                                      service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    secret_value_unref(value);
    QVERIFY2(!error, error ? error->message : "");
}

}  // namespace

// Works on the Secret Service of the running session, so each test gets a random service name of
// its own and cannot meet items of another run.
class KeychainTokenStoreTest : public QObject {
    Q_OBJECT
    QString service;

private slots:
    // A skip at this point skips all tests of the class.
    void initTestCase() {
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
    }
    void init() { service = QStringLiteral("ai.velmo.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    void cleanup() {
        // Account "a" is the one account these tests write to. The test may have removed the item
        // already, which remove() has to accept.
        KeychainTokenStore(service, "a").remove();
    }

    void saveCreatesThenUpdatesOneItemKeepingItsLabel() {
        KeychainTokenStore first(service, "a", QStringLiteral("Velmo 로그인"));
        QVERIFY(!first.exists());
        QCOMPARE(first.read(), std::optional<QString>());
        first.save(QStringLiteral("토큰-1"));
        QCOMPARE(first.read(), std::optional<QString>("토큰-1"));
        QVERIFY(first.exists());

        // Another label addresses the same item; saving changes only the value.
        KeychainTokenStore second(service, "a", QStringLiteral("other label"));
        second.save(QStringLiteral("token-2"));
        const QList<Item> stored = items(service, "a");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].label, QStringLiteral("Velmo 로그인"));
        QCOMPARE(stored[0].secret, QByteArray("token-2"));  // plain UTF-8 bytes, no framing
        QCOMPARE(first.read(), std::optional<QString>("token-2"));

        // The account is part of the identity.
        QCOMPARE(KeychainTokenStore(service, "b").read(), std::optional<QString>());
    }

    // The engine program matches items by service and account alone; so does the store, so
    // that an item saved without the schema name (by secret-tool, say) is one for both.
    void itemsWithoutTheSchemaNameAreFound() {
        // Runs the tool with input as its standard input and returns what it printed. The text in
        // brackets stands for a tool that did not start; the first call below turns it into a
        // skip.
        auto secretTool = [&](const QStringList& args, const QByteArray& input = {}) {
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"), args);
            if (!tool.waitForStarted())
                return QByteArray("(no secret-tool)");
            tool.write(input);
            // secret-tool reads the secret to store up to the end of its input, so the channel is
            // closed before waiting for the exit.
            tool.closeWriteChannel();
            tool.waitForFinished();
            return tool.readAllStandardOutput();
        };
        if (secretTool({"store", "--label=plain", "service", service, "account", "a"}, "from-a-tool") == "(no secret-tool)")
            QSKIP("secret-tool is not installed");
        KeychainTokenStore store(service, "a");
        QVERIFY(store.exists());
        QCOMPARE(store.read(), std::optional<QString>("from-a-tool"));
        store.save(QStringLiteral("saved-by-the-app"));  // updates that item, adds none
        // Checked with the tool and not with items(), whose search includes the schema name that
        // this item was created without.
        QCOMPARE(secretTool({"lookup", "service", service, "account", "a"}), QByteArray("saved-by-the-app"));
        store.remove();
        QCOMPARE(secretTool({"lookup", "service", service, "account", "a"}), QByteArray());
    }

    void removeIsQuietForAMissingItem() {
        KeychainTokenStore store(service, "a");
        store.remove();
        store.save("x");
        store.remove();
        store.remove();
        QVERIFY(!store.exists());
        QCOMPARE(store.read(), std::optional<QString>());
        QVERIFY(items(service, "a").isEmpty());
    }

    void nonUtf8DataReadsAsNothingButExists() {
        // The length counts four bytes: 'a', 'b' and two that cannot occur in UTF-8.
        storeRaw(service, "a", QByteArray("ab\xff\xfe", 4));
        KeychainTokenStore store(service, "a");
        QCOMPARE(store.read(), std::optional<QString>());
        QVERIFY(store.exists());
    }

    void textWithoutAUtf8FormIsRefused() {
        KeychainTokenStore store(service, "a", QStringLiteral("label"));
        QString broken = QStringLiteral("key");
        broken.append(QChar(0xD800));  // a lone surrogate
        try {
            store.save(broken);
            QFAIL("saved a string without a UTF-8 form");
        } catch (const KeychainTokenStore::Failure& f) {
            QCOMPARE(f.status, KeychainTokenStore::kNotText);
        }
        // The refusal has to come before anything is written, so no item may be left behind.
        QVERIFY(!store.exists());
    }

    void storedUnlabelledItemIsNamedAfterItsService() {
        KeychainTokenStore store(service, "a");
        store.save("v");
        // On an empty list value(0) gives an Item with an empty label, so a missing item fails the
        // comparison instead of reading past the end.
        QCOMPARE(items(service, "a").value(0).label, service);
    }
};

// The in-memory store follows the same rules as the keyring one: a second save replaces the value,
// and removing twice is harmless.
class MemoryTokenStoreTest : public QObject {
    Q_OBJECT
private slots:
    void keepsOneValueInMemory() {
        MemoryTokenStore store;
        QCOMPARE(store.read(), std::optional<QString>());
        store.save("a");
        store.save("b");
        QCOMPARE(store.read(), std::optional<QString>("b"));
        store.remove();
        store.remove();
        QCOMPARE(store.read(), std::optional<QString>());
    }
};

VELMO_TEST_CLASS(KeychainTokenStoreTest)
VELMO_TEST_CLASS(MemoryTokenStoreTest)
#include "KeychainTokenStoreTest.moc"
