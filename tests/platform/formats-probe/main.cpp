// Starts a Qt application with the locale lent as the application does, then prints one
// line per thing Qt formats by itself, and the locale variables as the programs it starts
// would see them, and the C library's time and character locales.
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcessEnvironment>
#include <QTimeZone>
#include <clocale>
#include <cstdio>

#include "platform/KoreanFormats.h"

int main(int argc, char** argv) {
    velmo::KoreanFormats::lend();
    QApplication app(argc, argv);
    velmo::KoreanFormats::giveBack();
    const QDateTime at(QDate(2026, 12, 14), QTime(5, 13), QTimeZone::utc());
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList lines{
        QLocale::system().formattedDataSize(535),
        QLocale::system().toString(at, QLocale::ShortFormat),
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/markdown")).comment(),
        QStringLiteral("LANG=") + env.value(QStringLiteral("LANG"), QStringLiteral("-")),
        QStringLiteral("LC_ALL=") + env.value(QStringLiteral("LC_ALL"), QStringLiteral("-")),
        QStringLiteral("LC_TIME=") + env.value(QStringLiteral("LC_TIME"), QStringLiteral("-")),
        QStringLiteral("C library: ") + QString::fromLatin1(std::setlocale(LC_TIME, nullptr)) + QLatin1Char(' ') +
            QString::fromLatin1(std::setlocale(LC_CTYPE, nullptr)),
    };
    std::fputs(lines.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}
