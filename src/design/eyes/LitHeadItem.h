#pragma once
// A still lit head for QML: the target channels of a mood (not remote), or the resting
// channels when no mood is given. QML uses it through LitHead.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "design/eyes/LitHead.h"

namespace velmo {

class LitHeadItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LitHeadPainter)
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(QString tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(double headHeight READ headHeight WRITE setHeadHeight NOTIFY headHeightChanged)
public:
    explicit LitHeadItem(QQuickItem* parent = nullptr);

    QString mood() const { return mood_; }
    void setMood(const QString& mood);
    QString tint() const { return tint_ == EyeTint::error ? QStringLiteral("error") : QStringLiteral("warm"); }
    void setTint(const QString& name);
    double headHeight() const { return headHeight_; }
    void setHeadHeight(double height);

    EyeChannels channels() const;
    void paint(QPainter* painter) override;

signals:
    void moodChanged();
    void tintChanged();
    void headHeightChanged();

private:
    QString mood_;
    EyeTint tint_ = EyeTint::warm;
    double headHeight_ = 24;
};

}  // namespace velmo
