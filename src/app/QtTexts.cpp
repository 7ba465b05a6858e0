#include "app/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/Log.h"

namespace velmo::QtTexts {

QString folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool install() {
    static bool installed = false;
    if (installed)
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_ko"), folder()) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        Log::info(QStringLiteral("qt texts: no Korean catalogue in ") + folder());
        return false;
    }
    installed = true;
    return true;
}

}  // namespace velmo::QtTexts
