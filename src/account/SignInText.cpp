/*
 * Chooses the sign-in and AI key wording from its arguments and from what Endpoints says of the AI
 * service's address. The static functions take the address, provider or reason as an argument, and
 * the members QML calls pass in the configured address or turn raw strings into providers first.
 * Nothing is cached, so each call judges the address anew.
 */
#include "account/SignInText.h"

#include "account/Account.h"
#include "platform/Endpoints.h"
#include "platform/KoreanParticle.h"

namespace velmo {

const QString SignInText::note = QStringLiteral("이름과 이메일만 받아요. 회의 내용은 서버에 남기지 않아요.");
const QString SignInText::keyMissing = QStringLiteral("AI 키를 저장해 주세요");
const QString SignInText::keyRefused = QStringLiteral("AI 키가 거절됐어요");
const QString SignInText::keyCredit = QStringLiteral("AI 키의 크레딧을 다 썼어요");
const QString SignInText::keyKeyring = QStringLiteral("키링이 응답하지 않아 AI 키를 아직 읽지 못했어요");
const QString SignInText::keyKeyringWhy =
    QStringLiteral("키링 프로그램이 멈췄거나 아직 시작하는 중일 수 있어요. 키링이 답하면 바로 다시 읽어요.");
const QString SignInText::keyAddress = QStringLiteral("AI 서비스 주소를 쓸 수 없어요");
const QString SignInText::storeKeyCommand =
    QStringLiteral("secret-tool store --label=\"Velmo OpenRouter API key\" service ai.velmo.openrouter account apiKey");

// Only the label takes the name. The two attributes stay fixed, since the item is found by them
// and not by its label.
QString SignInText::storeKeyCommandFor(const QString& service) {
    return QStringLiteral("secret-tool store --label=\"Velmo %1 API key\" service ai.velmo.openrouter account apiKey")
        .arg(service);
}

QString SignInText::keyCommand() {
    const QString name = Endpoints::aiServiceName();
    return name.isEmpty() ? QString() : storeKeyCommandFor(name);
}

QString SignInText::promptTitle(const QString& service) {
    return Endpoints::keyAddressProblem(service) == Endpoints::AddressProblem::none ? keyMissing : keyAddress;
}

// A refused address and an address without a service name both leave `name` empty, and both get
// the explanation from keyAddressWhy instead of the terminal instructions.
QString SignInText::promptNote(const QString& service) {
    // Judged as written: the toolkit's reading of an address may take what the rule refuses.
    const QString name = Endpoints::keyAddressProblem(service) == Endpoints::AddressProblem::none
                             ? Endpoints::serviceName(QUrl(service, QUrl::StrictMode))
                             : QString();
    if (name.isEmpty())
        return keyAddressWhy(service);
    return QStringLiteral("터미널에서 아래 명령으로 %1 키를 저장하면 바로 해 볼 수 있어요. 나중에 하려면 계속을 눌러 넘어가요.")
        .arg(name);
}

QString SignInText::keyPromptTitle() const { return promptTitle(Endpoints::aiServiceText()); }
QString SignInText::keyPromptNote() const { return promptNote(Endpoints::aiServiceText()); }

// The order of the tests matters: a malformed address that names a user would also pass the second
// test and be blamed on its port or host. Only notHttps reaches the last text.
QString SignInText::keyAddressWhy(const QString& address) {
    const QString shown = Endpoints::shownAddress(address);
    // An address that holds a user name or password looks whole without them: it is said
    // that such an address is not taken at all.
    if (Endpoints::keyAddressProblem(address) == Endpoints::AddressProblem::malformed && Endpoints::namesUser(address))
        return QStringLiteral("AI 서비스 주소(%1)에 사용자 이름이나 비밀번호가 들어 있어요. 그런 주소는 쓰지 않아서 "
                              "AI 키를 어디로도 보내지 않아요. 주소에서 사용자 이름과 비밀번호를 뺀 뒤 Velmo를 다시 "
                              "시작해 주세요.")
            .arg(shown);
    // Only an address of another scheme, or plain http elsewhere, is told to be not https.
    if (Endpoints::keyAddressProblem(address) != Endpoints::AddressProblem::notHttps)
        return QStringLiteral("AI 서비스 주소(%1)가 올바른 주소가 아니어서 AI 키를 어디로도 보내지 않아요. "
                              "포트와 호스트 이름을 고친 뒤 Velmo를 다시 시작해 주세요.")
            .arg(shown);
    return QStringLiteral("AI 키는 https 주소나 이 컴퓨터로만 보내요. AI 서비스 주소(%1)를 https 주소로 고친 뒤 "
                          "Velmo를 다시 시작해 주세요.")
        .arg(shown);
}

// `tried` counts only while signingIn, and the running text wins over `primary`. With google tried
// and running, its button reads "로그인 중…" and another provider's button keeps its usual label.
QString SignInText::buttonLabel(bool signingIn, ASignInWith tried, ASignInWith provider, bool primary) {
    if (signingIn && tried == provider)
        return QStringLiteral("로그인 중…");
    const QString name = Account::providerName(provider);
    return primary ? KoreanParticle::join(name, KoreanParticle::Pair::euroRo) + QStringLiteral(" 계속하기") : name;
}

// Any other reason, "card" included, gets the general title. sheetExplanation tests the same two
// words, so a new reason has to be added to both for title and text to agree.
QString SignInText::sheetTitle(const QString& ask) {
    if (ask == QStringLiteral("meeting"))
        return QStringLiteral("로그인하고 회의를 시작해요");
    if (ask == QStringLiteral("ask"))
        return QStringLiteral("로그인하고 물어봐요");
    return QStringLiteral("Velmo에 로그인해요");
}

QString SignInText::sheetExplanation(const QString& ask) {
    if (ask == QStringLiteral("meeting"))
        return QStringLiteral("Velmo가 회의를 듣고 답하려면 로그인이 필요해요.\n로그인하면 바로 이어서 시작해요.");
    if (ask == QStringLiteral("ask"))
        return QStringLiteral("Velmo가 답하려면 로그인이 필요해요.\n로그인하면 바로 이어서 물어볼 수 있어요.");
    return QStringLiteral("로그인하면 바로 회의를 듣고 답할 수 있어요.");
}

// A raw string that names no provider counts as google. If neither is known, both become google
// and compare equal, so the button reads "로그인 중…" while signingIn is true.
QString SignInText::label(bool signingIn, const QString& tried, const QString& provider, bool primary) const {
    const ASignInWith p = fromRaw<ASignInWith>(provider).value_or(ASignInWith::google);
    return buttonLabel(signingIn, fromRaw<ASignInWith>(tried).value_or(ASignInWith::google), p, primary);
}

}  // namespace velmo
