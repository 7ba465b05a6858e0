#pragma once
// The modal folder chooser of the settings: folders only, one at a time. Tests install a
// stand-in that answers at once; nothing is shown then.
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

class FolderChooser {
public:
    // Given the dialog's title (what is being chosen) and the folder to start in; gives
    // the chosen folder's path, or none on cancel.
    using Choose = std::function<std::optional<QString>(const QString& title, const QString& start)>;

    // Asks the installed chooser, else the desktop's folder dialog titled `title`.
    static std::optional<QString> choose(const QString& title, const QString& start);
    // Puts `choose` in place of the dialog; an empty function puts the dialog back.
    static void install(Choose choose);
};

}  // namespace velmo
