#include "app/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/Log.h"

namespace velmo::QtTexts {

namespace {

// Qt 6 asks for the kinds of the file dialog's entries ("Folder", "Drive", "Unknown")
// under the icon provider's name, which its Korean catalogue does not know yet; the
// catalogue has the same words under the file dialog's own name, where Qt 5 asked.
class FileKinds final : public QTranslator {
public:
    FileKinds(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), catalogue_(catalogue) {}

    QString translate(const char* context, const char* source, const char*, int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return catalogue_->translate("QFileDialog", source, nullptr, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* catalogue_;
};

}  // namespace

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
    QCoreApplication::installTranslator(new FileKinds(translator, app));
    installed = true;
    return true;
}

}  // namespace velmo::QtTexts
