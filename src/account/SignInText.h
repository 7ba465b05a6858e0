#pragma once
// The words of the sign-in views: the provider buttons' labels and the sheet's title and
// explanation for each reason it was opened ("card", "meeting", "ask"). Pure; QML reads
// them through the SignInText singleton.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "analytics/AnalyticsEvent.h"

namespace velmo {

class SignInText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static const QString note;     // under the buttons
    // A build without an account server reaches the AI with the user's own key: what its
    // troubles say, and the command that stores the key in the keyring.
    static const QString keyMissing;
    static const QString keyRefused;
    static const QString keyCredit;  // the service wants payment (402)
    // The keyring took the read of the key and has not answered: the key is unknown, not
    // missing, and nothing tells the user to store it.
    static const QString keyKeyring;
    static const QString keyKeyringWhy;
    // The AI service's address cannot carry the key (it is no address, or plain http to
    // another computer); keyAddressWhy says which.
    static const QString keyAddress;
    static const QString storeKeyCommand;  // for the built-in service
    // The command for the AI service named `service` (Endpoints::serviceName); the item is
    // the same, its label names the service.
    static QString storeKeyCommandFor(const QString& service);
    // The command for the configured service; "" when its address cannot carry a key.
    static QString keyCommand();
    // Why the address cannot be used, and what mends it, naming `address` as it is written.
    static QString keyAddressWhy(const QString& address);

    // "로그인 중…" on the button of the running attempt's provider; else the provider's name,
    // followed by "로 계속하기" on the primary button.
    static QString buttonLabel(bool signingIn, ASignInWith tried, ASignInWith provider, bool primary);
    static QString sheetTitle(const QString& ask);
    static QString sheetExplanation(const QString& ask);

    Q_INVOKABLE QString label(bool signingIn, const QString& tried, const QString& provider, bool primary) const;
    Q_INVOKABLE QString title(const QString& ask) const { return sheetTitle(ask); }
    Q_INVOKABLE QString explanation(const QString& ask) const { return sheetExplanation(ask); }
    Q_INVOKABLE QString noteText() const { return note; }
    Q_INVOKABLE QString keyMissingText() const { return keyMissing; }
    Q_INVOKABLE QString storeKeyCommandText() const { return keyCommand(); }
    // The practice card's words in place of the practice without a usable key: its title and
    // the line under it, naming the configured service, or why its address cannot be used.
    static QString promptTitle(const QString& service);
    static QString promptNote(const QString& service);
    Q_INVOKABLE QString keyPromptTitle() const;
    Q_INVOKABLE QString keyPromptNote() const;
};

}  // namespace velmo
