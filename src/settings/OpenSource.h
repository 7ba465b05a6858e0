#pragma once
// The open-source software this build uses, as the licences page lists it: the app's
// libraries and fonts and the programs it runs, then the search engine's libraries. Each
// names the Debian package whose copyright file the build copies to
// share/velmo/licenses/<package>.txt beside the program's folder, and the licence that
// file gives.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <qqmlintegration.h>

namespace velmo {

class OpenSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Rows of the two sections, each {name, license, package}.
    Q_PROPERTY(QVariantList app READ app CONSTANT)
    Q_PROPERTY(QVariantList engine READ engine CONSTANT)
public:
    struct Entry {
        bool engine = false;  // the search engine's section, else the app's
        QString name;
        QString license;
        QString package;
    };

    using QObject::QObject;

    // Every row in order, the app's first.
    static const QList<Entry>& entries();
    // share/velmo/licenses beside the folder of the running program.
    static QString folder();
    // The copied copyright file of `package`.
    static QString file(const QString& package);

    QVariantList app() const { return rows(false); }
    QVariantList engine() const { return rows(true); }

    // Opens the licence text of `package` with the desktop's viewer for it.
    Q_INVOKABLE void open(const QString& package) const;

private:
    static QVariantList rows(bool engine);
};

}  // namespace velmo
