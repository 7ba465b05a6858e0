#pragma once
// Loads a piece of QML offscreen in a window of its own, so tests can click, hover and
// read what it shows.

#include "design/DesignTypes.h"
#include "support/QuickStage.h"

namespace velmo::test {

class ViewHarness : public QuickStage {
public:
    // `body` is the inside of the window's root Item; the file imports QtQuick, the
    // Basic controls and Velmo.Design, and any further `imports` (whole import lines).
    explicit ViewHarness(const QString& body, QSize size = QSize(400, 300), const QString& imports = {})
        : QuickStage(document(body, imports), {}, size) {}

    // The object named `name` (objectName) below the root; a child property `id` of the
    // root if there is no such object.
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        if (auto* found = root()->findChild<T*>(name))
            return found;
        return qvariant_cast<T*>(root()->property(name.toUtf8().constData()));
    }

private:
    static QString document(const QString& body, const QString& imports) {
        registerDesignTypes();
        return "import QtQuick\nimport QtQuick.Controls.Basic\nimport Velmo.Design\n" + imports +
               "Item {\n    id: root\n" + body + "\n}\n";
    }
};

}  // namespace velmo::test
