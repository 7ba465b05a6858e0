/*
 * Asks for one folder, through the installed function when there is one and otherwise through a
 * modal Qt dialog; a cancel and an empty selection both come back as no value.
 */
#include "settings/FolderChooser.h"

#include <QFileDialog>

#include "platform/FileDialogs.h"

namespace velmo {

namespace {
// A function-local static is built on first use, so install() does not depend on the order in
// which static objects are initialised.
FolderChooser::Choose& installedChooser() {
    static FolderChooser::Choose choose;
    return choose;
}
}  // namespace

std::optional<QString> FolderChooser::choose(const QString& title, const QString& start) {
    if (installedChooser())
        return installedChooser()(title, start);
    QFileDialog dialog(nullptr, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    FileDialogs::fitDates(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().value(0);
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

void FolderChooser::install(Choose choose) { installedChooser() = std::move(choose); }

}  // namespace velmo
