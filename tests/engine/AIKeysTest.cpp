// ctest-labels: keyring
#include <QTest>

#include "account/KeychainTokenStore.h"
#include "account/MemoryTokenStore.h"
#include "engine/link/AIKeys.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// A store that refuses everything, like a Secret Service that says no.
class RefusingStore final : public TokenStore {
public:
    // Reads as an empty store and does not throw, so a failure in these tests comes from the
    // writing calls.
    std::optional<QString> read() const override { return std::nullopt; }
    // Throws the real store's own failure type, so AIKeys meets the exception it would get from
    // the keychain. The status is looked for again further down.
    void save(const QString&) override { throw KeychainTokenStore::Failure(-61); }
    void remove() override { throw KeychainTokenStore::Failure(-61); }
};

}  // namespace

// Checks key names, cleaning of pasted text and saving. Most tests work on values or on a store
// passed by pointer; the last one goes through the default store of the desktop session.
class AIKeysTest : public QObject {
    Q_OBJECT
private slots:
    void names() {
        // List equality goes by position, so the order of the names is fixed here too.
        QCOMPARE(AIKeys::all(), (QList<AIKeys::Name>{AIKeys::Name::openrouter, AIKeys::Name::brivana}));
        QCOMPARE(AIKeys::fromRawValue("openrouter"), std::optional<AIKeys::Name>(AIKeys::Name::openrouter));
        QCOMPARE(AIKeys::fromRawValue("brivana"), std::optional<AIKeys::Name>(AIKeys::Name::brivana));
        // The lookup is exact. Another capitalisation or an empty text gives no name instead of a
        // default.
        QCOMPARE(AIKeys::fromRawValue("OpenRouter"), std::optional<AIKeys::Name>());
        QCOMPARE(AIKeys::fromRawValue(""), std::optional<AIKeys::Name>());
    }

    void storesCarryTheirServiceAccountAndLabel() {
        const KeychainTokenStore open = AIKeys::store(AIKeys::Name::openrouter);
        QCOMPARE(open.service(), QStringLiteral("ai.velmo.openrouter"));
        QCOMPARE(open.account(), QStringLiteral("apiKey"));
        QCOMPARE(open.label(), std::optional<QString>("Velmo OpenRouter API key"));
        const KeychainTokenStore brivana = AIKeys::store(AIKeys::Name::brivana);
        QCOMPARE(brivana.service(), QStringLiteral("ai.velmo.brivana"));
        QCOMPARE(brivana.label(), std::optional<QString>("Velmo Brivana API key"));
    }

    void clean_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("clean");  // empty: refused
        QTest::newRow("pasted with spaces and a newline") << "   sk-or-v1-abc\n" << "sk-or-v1-abc";
        // Trimming goes beyond ASCII: ideographic space, no-break space and line separator are all
        // stripped.
        QTest::newRow("other Unicode space around") << QString::fromUtf16(u"\u3000\u00A0key\u2028") << "key";
        // The limit is inclusive. Each k is one byte, so 4096 of them pass and 4097 are refused.
        QTest::newRow("4096 bytes") << QString(4096, 'k') << QString(4096, 'k');
        QTest::newRow("4097 bytes") << QString(4097, 'k') << "";
        QTest::newRow("space inside") << "sk or" << "";
        QTest::newRow("tab inside") << "sk\tor" << "";
        QTest::newRow("Korean letter") << "sk-키" << "";
        QTest::newRow("control character") << QString("sk\x01") << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("white space only") << " \n\t " << "";
        // The exclamation mark and the tilde are the two ends of printable ASCII without the
        // space. Quotes and backslash must come back unescaped.
        QTest::newRow("all printable ASCII") << "!~{}[]\"'\\" << "!~{}[]\"'\\";
    }
    void clean() {
        QFETCH(QString, raw);
        QFETCH(QString, clean);
        // A refused text must give nullopt, not an empty string.
        QCOMPARE(AIKeys::clean(raw), clean.isEmpty() ? std::optional<QString>() : std::optional<QString>(clean));
    }

    void saveAndRemoveInAGivenStore() {
        MemoryTokenStore store;
        // Cleaning happens before writing, so the store holds the trimmed key.
        AIKeys::save("  sk-1\n", AIKeys::Name::openrouter, &store);
        QCOMPARE(store.read(), std::optional<QString>("sk-1"));
        try {
            AIKeys::save("not a key", AIKeys::Name::openrouter, &store);
            QFAIL("saved a text with a space");
        } catch (const AIKeys::SaveError& e) {
            QCOMPARE(e.which, AIKeys::SaveError::Case::notAKey);
        }
        QCOMPARE(store.read(), std::optional<QString>("sk-1"));  // nothing written
        AIKeys::remove(AIKeys::Name::openrouter, &store);
        QCOMPARE(store.read(), std::optional<QString>());
        // Removing a key that is already gone must not throw.
        AIKeys::remove(AIKeys::Name::openrouter, &store);
    }

    void storeFailuresBecomeKeychainErrorsOnSaveOnly() {
        RefusingStore store;
        try {
            // This key is clean, so the error can come only from the store, and save turns it into
            // its own error type.
            AIKeys::save("sk-1", AIKeys::Name::brivana, &store);
            QFAIL("no error");
        } catch (const AIKeys::SaveError& e) {
            QCOMPARE(e.which, AIKeys::SaveError::Case::keychain);
        }
        try {
            // Unlike save, remove lets the store's exception through, so its callers have to catch
            // a different type.
            AIKeys::remove(AIKeys::Name::brivana, &store);
            QFAIL("no error");
        } catch (const KeychainTokenStore::Failure& f) {
            QCOMPARE(f.status, -61);  // passed on unchanged
        }
    }

    // With the session's Secret Service: the key lands in its named item, once.
    void savesIntoTheNamedSecretItem() {
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        AIKeys::remove(AIKeys::Name::brivana);  // never saved: no error
        AIKeys::save("first-key", AIKeys::Name::brivana);
        // Saving again replaces the first key, and the blanks around it are trimmed on this path
        // as well.
        AIKeys::save(" second-key ", AIKeys::Name::brivana);
        const KeychainTokenStore store = AIKeys::store(AIKeys::Name::brivana);
        QVERIFY(store.exists());
        QCOMPARE(store.read(), std::optional<QString>("second-key"));
        AIKeys::remove(AIKeys::Name::brivana);
        QVERIFY(!store.exists());
    }
};

VELMO_TEST_CLASS(AIKeysTest)
#include "AIKeysTest.moc"
