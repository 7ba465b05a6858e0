/*
 * Hands out the process-wide clipboard: a static system one, unless install() has set a pointer,
 * which must stay valid until it is replaced or reset with nullptr.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmo {

namespace {
Clipboard* installedClipboard = nullptr;
}  // namespace

Clipboard& Clipboard::current() {
    static SystemClipboard system;
    return installedClipboard ? *installedClipboard : system;
}

void Clipboard::install(Clipboard* clipboard) { installedClipboard = clipboard; }

void SystemClipboard::setText(const QString& text) {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board)
        return;
    board->clear();
    board->setText(text);
}

}  // namespace velmo
