#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmo {

namespace {
Clipboard* installed = nullptr;
}  // namespace

Clipboard& Clipboard::current() {
    static SystemClipboard system;
    return installed ? *installed : system;
}

void Clipboard::install(Clipboard* clipboard) { installed = clipboard; }

void SystemClipboard::setText(const QString& text) {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board)
        return;
    board->clear();
    board->setText(text);
}

}  // namespace velmo
