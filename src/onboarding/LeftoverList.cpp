/*
 * Turns unfinished setup tasks into Korean wording and into the maps that cards are drawn from.
 * cards() asks words() for each item, which chooses by kind and, for a key task, by its flags as
 * well. The shorter words() takes the service text from Endpoints, while the longer one lets the
 * caller supply it. Working out how many cards fit a space is separate arithmetic on heights that
 * the caller passes in.
 */
#include "onboarding/LeftoverList.h"

#include <QStringList>
#include <QVariantMap>

#include "account/SignInText.h"
#include "platform/Endpoints.h"

namespace velmo {

LeftoverList::Words LeftoverList::words(const OnboardingLeftover& item) { return words(item, Endpoints::aiServiceText()); }

LeftoverList::Words LeftoverList::words(const OnboardingLeftover& item, const QString& service) {
    using K = OnboardingLeftover::Kind;
    const QString connect = QStringLiteral("연결");
    switch (item.kind) {
    case K::mic:
        return {"mic", "마이크 켜기", "회의에서 나오는 질문을 들으려면 필요해요", QStringLiteral("켜기")};
    case K::connectMic:
        // Without a fix label there is nothing to press; cards() passes this on as an empty
        // string.
        return {"mic", "마이크 연결", "권한은 켜졌어요. 마이크나 이어폰을 연결하면 들어요", std::nullopt};
    case K::connectSource:
        return {"link", "서비스 연결", "연결하면 회의 중 질문에 답할 수 있어요", connect};
    case K::connectNotion:
        return {"doc.text", "노션 연결", "연결하면 노션 문서에서도 답을 찾아요", connect};
    case K::connectLinear:
        return {"checklist", "Linear 연결", "연결하면 Linear 이슈에서도 답을 찾아요", connect};
    case K::connectDrive:
        return {"triangle", "Google Drive 연결", "연결하면 Google Drive 문서에서도 답을 찾아요", connect};
    case K::signIn:
        return {"person.crop.circle", "Velmo에 로그인", "로그인해야 회의를 듣고 답할 수 있어요", QStringLiteral("로그인")};
    case K::callAudio:
        return {"speaker.wave.2", "회의 앱 소리 켜기", "원격 회의에서 상대 목소리도 들으려면 필요해요", QStringLiteral("켜기")};
    case K::aiKey:
        // No key mends an address that cannot carry one: the task names the address and what
        // to change in it.
        if (item.address)
            return {"lock", "AI 서비스 주소 고치기", SignInText::keyAddressWhy(service), QStringLiteral("방법 보기")};
        // The order of these checks decides when several flags are set: address, then credit, then
        // refused. An item with both credit and refused gets the credit text.
        if (item.credit)
            return {"lock", "AI 크레딧 채우기", SignInText::keyCredit, QStringLiteral("방법 보기")};
        if (item.refused)
            return {"lock", "AI 키 저장", SignInText::keyRefused, QStringLiteral("방법 보기")};
        return {"lock", "AI 키 저장", "AI 키가 있어야 회의를 받아 적고 답할 수 있어요", QStringLiteral("방법 보기")};
    case K::notify: {
        QStringList names;
        for (const QString& n : item.names)
            names.append(name(n));
        // The names themselves form the title: "slack" and "drive" give "슬랙, Google Drive", and an
        // item without names gets an empty title.
        return {"bell", names.join(QStringLiteral(", ")), "준비되면 알려 드릴게요", std::nullopt};
    }
    }
    return {};
}

QString LeftoverList::name(const QString& source) {
    if (source == QLatin1String("slack"))
        return QStringLiteral("슬랙");
    if (source == QLatin1String("notion"))
        return QStringLiteral("노션");
    if (source == QLatin1String("drive"))
        return QStringLiteral("Google Drive");
    if (source == QLatin1String("linear"))
        return QStringLiteral("Linear");
    // A source not listed above is shown under its own identifier rather than dropped.
    return source;
}

QVariantList LeftoverList::cards(const QList<OnboardingLeftover>& items) {
    QVariantList out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Words w = words(items[i]);
        // The index is a position in the list passed to this call, so after filtering with
        // actionable() it has to be looked up in the filtered list, not in the original.
        out.append(QVariantMap{{"index", int(i)},
                               {"id", items[i].identifier()},
                               {"symbol", w.symbol},
                               {"title", w.title},
                               {"detail", w.detail},
                               {"fix", w.fix.value_or(QString())},
                               {"hideLabel", hideLabel(items[i])}});
    }
    return out;
}

QList<OnboardingLeftover> LeftoverList::actionable(const QList<OnboardingLeftover>& items) {
    QList<OnboardingLeftover> out;
    // Only notify tasks are left out; connectMic stays, even though words() gives it no fix label
    // either.
    for (const OnboardingLeftover& i : items)
        if (i.kind != OnboardingLeftover::Kind::notify)
            out.append(i);
    return out;
}

// Gives the height of the leading cards that fit whole, with spacing between them. For heights of
// 100, 100 and 100, spacing 10 and 250 available, used grows to 100 and 210; the next sum, 320, is
// too much, so the result is 210. A first card taller than the space is still given its full
// height, so the result can exceed what is available. No cards give 0.
double LeftoverList::wholeCards(const QList<double>& heights, double spacing, double available) {
    double used = 0;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        const double next = used + (i > 0 ? spacing : 0) + heights[i];
        // Up to half a unit over still counts as fitting, so a tiny rounding difference in the sum
        // does not cost a card.
        if (next > available + 0.5)
            return i == 0 ? heights[0] : used;
        used = next;
    }
    return used;
}

}  // namespace velmo
