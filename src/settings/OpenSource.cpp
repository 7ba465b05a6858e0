/*
 * Feeds the licences page from one constant table: a section's rows are filtered out of it, and a
 * package name leads from a row back to the copied text on the disk. The package name is the link
 * between the two halves: rows() hands it out and open() takes it back, checking it against the
 * table before a path is made. Nothing but the table is kept, so calls may come in any order.
 */
#include "settings/OpenSource.h"


#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QVariantMap>

#include "platform/Paths.h"
#include "platform/UrlOpener.h"

namespace velmo {

// Built once, at the first call, and shared by reference afterwards. A library used in both
// sections has an entry in each: libssl3 stands under false and under true, so a package name
// alone does not identify one entry.
const QList<OpenSource::Entry>& OpenSource::entries() {
    // The licence as each package's copyright file names it (its main "Files: *" part,
    // or the text itself where the file names none). The build copies the same packages'
    // files (src/settings/CMakeLists.txt); a test checks that every one is there.
    static const QList<Entry> list{
        {false, QStringLiteral("Qt 6"), QStringLiteral("LGPL-3 or GPL-2"), QStringLiteral("libqt6core6")},
        {false, QStringLiteral("QCoro"), QStringLiteral("MIT"), QStringLiteral("libqcoro6core0")},
        {false, QStringLiteral("FFmpeg"), QStringLiteral("LGPL-2.1+"), QStringLiteral("libavcodec59")},
        {false, QStringLiteral("libsecret"), QStringLiteral("LGPL-2.1+"), QStringLiteral("libsecret-1-0")},
        {false, QStringLiteral("libpulse"), QStringLiteral("LGPL-2.1+"), QStringLiteral("libpulse0")},
        {false, QStringLiteral("soxr"), QStringLiteral("LGPL-2.1+"), QStringLiteral("libsoxr0")},
        {false, QStringLiteral("libzip"), QStringLiteral("BSD-3-Clause"), QStringLiteral("libzip4")},
        {false, QStringLiteral("ICU"), QStringLiteral("MIT"), QStringLiteral("libicu72")},
        {false, QStringLiteral("libxcb"), QStringLiteral("MIT"), QStringLiteral("libxcb1")},
        {false, QStringLiteral("OpenSSL"), QStringLiteral("Apache-2.0"), QStringLiteral("libssl3")},
        {false, QStringLiteral("libcurl"), QStringLiteral("curl"), QStringLiteral("libcurl4")},
        {false, QStringLiteral("Noto Sans CJK"), QStringLiteral("SIL-1.1"), QStringLiteral("fonts-noto-cjk")},
        {false, QStringLiteral("eSpeak NG"), QStringLiteral("GPL-3+"), QStringLiteral("espeak-ng")},
        {true, QStringLiteral("cpp-httplib"), QStringLiteral("Expat"), QStringLiteral("libcpp-httplib0.11")},
        {true, QStringLiteral("OpenSSL"), QStringLiteral("Apache-2.0"), QStringLiteral("libssl3")},
        {true, QStringLiteral("SQLite"), QStringLiteral("public-domain"), QStringLiteral("libsqlite3-0")},
        {true, QStringLiteral("nlohmann/json"), QStringLiteral("Expat"), QStringLiteral("nlohmann-json3-dev")},
        {true, QStringLiteral("zlib"), QStringLiteral("Zlib"), QStringLiteral("zlib1g")},
        {true, QStringLiteral("libsecret"), QStringLiteral("LGPL-2.1+"), QStringLiteral("libsecret-1-0")},
        {true, QStringLiteral("ICU"), QStringLiteral("MIT"), QStringLiteral("libicu72")},
    };
    return list;
}

// Ends without a slash; file() adds it.
QString OpenSource::folder() {
    return Paths::shareDir() + QStringLiteral("/velmo/licenses");
}

// Only joins the names, without looking whether the file exists: "libzip4" gives folder() +
// "/libzip4.txt".
QString OpenSource::file(const QString& package) { return folder() + u'/' + package + QStringLiteral(".txt"); }

// Keeps the table's order. The keys are plain strings, so the compiler will not notice one renamed
// here but not where the rows are read.
QVariantList OpenSource::rows(bool engine) {
    QVariantList rows;
    for (const Entry& e : entries())
        if (e.engine == engine)
            rows.append(QVariantMap{{QStringLiteral("name"), e.name},
                                    {QStringLiteral("license"), e.license},
                                    {QStringLiteral("package"), e.package}});
    return rows;
}

void OpenSource::open(const QString& package) const {
    // A package the table does not list opens nothing.
    for (const Entry& e : entries())
        if (e.package == package) {
            UrlOpener::current().open(QUrl::fromLocalFile(file(package)));
            // Without this, libssl3, listed twice, would be opened twice.
            return;
        }
}

}  // namespace velmo
