/*
 * Checks how a display name is taken from a password entry's GECOS text, falling back to the login
 * name, and that the running user gets some name.
 */
#include <QTest>

#include "platform/UserName.h"
#include "support/TestMain.h"

using namespace velmo;

class UserNameTest : public QObject {
    Q_OBJECT
private slots:
    void fullNameRule_data() {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name only") << "김민지" << "minji" << "김민지";
        QTest::newRow("name with office fields") << "Minji Kim,Room 4,555-1234," << "minji" << "Minji Kim";
        QTest::newRow("empty gecos") << "" << "minji" << "minji";
        QTest::newRow("only commas") << ",,," << "minji" << "minji";
        // Cutting at the comma leaves two blanks, which must count as no name, so the login is
        // expected.
        QTest::newRow("blank before comma") << "  ,Room 4" << "minji" << "minji";
    }
    void fullNameRule() {
        QFETCH(QString, gecos);
        QFETCH(QString, login);
        QFETCH(QString, expected);
        QCOMPARE(UserName::fromPasswordEntry(gecos, login), expected);
    }

    // This reads the real account, so nothing beyond a non-empty result can be demanded.
    void theCurrentUserHasAName() { QVERIFY(!UserName::fullName().isEmpty()); }
};

VELMO_TEST_CLASS(UserNameTest)
#include "UserNameTest.moc"
