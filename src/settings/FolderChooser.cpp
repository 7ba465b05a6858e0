#include "settings/FolderChooser.h"

#include <QFileDialog>

namespace velmo {

namespace {
FolderChooser::Choose& installedChooser() {
    static FolderChooser::Choose choose;
    return choose;
}
}  // namespace

std::optional<QString> FolderChooser::choose(const QString& start) {
    if (installedChooser())
        return installedChooser()(start);
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), start, QFileDialog::ShowDirsOnly);
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

void FolderChooser::install(Choose choose) { installedChooser() = std::move(choose); }

}  // namespace velmo
