#pragma once
// One settings page of Velmo.Settings hosted offscreen on its own.
#include <QQuickItem>

#include "design/ViewHarness.h"
#include "settings/SettingsTypes.h"
#include "support/SettingsPagesFixture.h"

namespace velmo::test {

// One settings page of Velmo.Settings hosted on its own, with the fixture's context.
class SettingsPageView : public ViewHarness {
public:
    SettingsPageView(const QString& body, QSize size = QSize(640, 1100))
        : ViewHarness((registerSettingsTypes(), body), size,
                      QStringLiteral("import Velmo.Settings\nimport Velmo.MeetingPage as MP\n")) {}

    QQuickItem* page() const { return find("page"); }
    // Hands the page its settings context through the root's `ctx`.
    void useContext(QObject* context) { root()->setProperty("ctx", QVariant::fromValue(context)); }
    // The page's own model; null when it has none of that type.
    template <typename Model>
    Model* pageModel() const {
        return qvariant_cast<Model*>(page()->property("model"));
    }
    QString text(const QString& name) const {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        QVERIFY2(item, qPrintable(name));
        // Let a layout that a change just asked for settle before aiming at the item.
        QTest::qWait(30);
        QuickStage::click(item);
    }
    // Every text shown below `from` (the root by default), in visual order.
    QStringList texts(QQuickItem* from = nullptr) const {
        QStringList out;
        for (QQuickItem* item : treeBelow(from ? from : root()))
            if (item->isVisible() && item->metaObject()->indexOfProperty("text") >= 0 &&
                QString(item->metaObject()->className()).startsWith("QQuickText"))
                out << item->property("text").toString();
        return out;
    }
};

}  // namespace velmo::test
