#pragma once
// Answering the application's own save dialog as a user does: wait for it to come up,
// type a path into its file name field and press Return.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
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

// Replaces the file name field's text with `path` and presses Return in it.
inline bool typeIntoSaveDialog(QFileDialog* dialog, const QString& path) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, path);
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}

}  // namespace velmo::test
