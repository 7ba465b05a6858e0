#pragma once
// Answering the application's own save dialog as a user does: wait for it to come up,
// type a path into its file name field and press Return.
#include <QApplication>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "support/TaskTestUtil.h"

namespace velmo::test {

// The open modal file dialog, once it is shown (none within the wait).
inline QFileDialog* waitForSaveDialog(int timeoutMs = 15000) {
    QFileDialog* dialog = nullptr;
    waitUntil(
        [&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        },
        timeoutMs);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Replaces the file name field's text with `path` and presses Return in it. The path goes
// in whole, as a paste does: typed key by key, the field's completion list, filled from the
// disk on a thread of Qt's, may come up at any key and take the Return for itself.
inline bool typeIntoSaveDialog(QFileDialog* dialog, const QString& path) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    field->setFocus(Qt::OtherFocusReason);
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}

// What the dialog shows now, for a failure's message: whether it is still up, its file
// name field, and whether the field's completion list covers it.
inline QString saveDialogState(const QPointer<QFileDialog>& dialog) {
    if (!dialog || !dialog->isVisible())
        return QStringLiteral("the dialog has closed");
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const bool listed = field && field->completer() && field->completer()->popup() && field->completer()->popup()->isVisible();
    return QStringLiteral("the dialog is still up in %1, its field says \"%2\"%3")
        .arg(dialog->directory().absolutePath(), field ? field->text() : QStringLiteral("?"),
             listed ? QStringLiteral(", with its completion list shown") : QString());
}

}  // namespace velmo::test
