#include "platform/KoreanFormats.h"

#include <QLocale>
#include <clocale>
#include <langinfo.h>
#include <optional>

namespace velmo::KoreanFormats {

namespace {

const char* const names[] = {"LC_ALL", "LANG", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT", "LC_TIME", "LC_MESSAGES"};
const QByteArray korean = QByteArrayLiteral("ko_KR.UTF-8");

// What lend() replaced, for giveBack().
std::optional<Variables> lent;

void apply(const Variables& variables) {
    for (const char* name : names) {
        const auto found = variables.find(name);
        if (found == variables.end())
            qunsetenv(name);
        else
            qputenv(name, found->second);
    }
}

}  // namespace

Variables session() {
    Variables variables;
    for (const char* name : names)
        if (qEnvironmentVariableIsSet(name))
            variables[name] = qgetenv(name);
    return variables;
}

Variables forQt(const Variables& session) {
    Variables qt = session;
    const auto all = session.find("LC_ALL");
    if (all != session.end()) {
        if (!all->second.isEmpty())
            for (const char* name : names)
                qt[name] = all->second;
        qt.erase("LC_ALL");
    }
    qt["LC_TIME"] = korean;
    qt["LC_MESSAGES"] = korean;
    return qt;
}

void lend() {
    if (lent)
        return;
    lent = session();
    apply(forQt(*lent));
}

void giveBack() {
    // The system locale is read on first use: make sure that is now, while it is lent.
    (void)QLocale::system().name();
    if (lent) {
        apply(*lent);
        lent.reset();
        // The C library took its locale from the lent variables too, and a Korean locale
        // the system has not generated fails it whole (everything falls back to "C", and
        // window titles reach other programs garbled). It takes the session's again, with
        // a UTF-8 character set as Qt insists on.
        std::setlocale(LC_ALL, "");
        if (QByteArray(nl_langinfo(CODESET)).toUpper().replace("-", "") != "UTF8")
            std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
}

}  // namespace velmo::KoreanFormats
