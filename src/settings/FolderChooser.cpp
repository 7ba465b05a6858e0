#include "settings/FolderChooser.h"

#include <QFileDialog>

namespace velmo {

namespace {
FolderChooser::Choose& installedChooser() {
    static FolderChooser::Choose choose;
    return choose;
}
}  // namespace

std::optional<QString> FolderChooser::choose(const QString& title, const QString& start) {
    if (installedChooser())
        return installedChooser()(title, start);
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, title, start, QFileDialog::ShowDirsOnly);
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

void FolderChooser::install(Choose choose) { installedChooser() = std::move(choose); }

}  // namespace velmo
