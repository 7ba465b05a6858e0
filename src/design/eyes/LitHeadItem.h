#pragma once
// A still lit head for QML: the target channels of a mood (not remote), or the resting
// channels when no mood is given. QML uses it through LitHead.
#include "design/eyes/HeadItem.h"
#include "design/eyes/LitHead.h"

namespace velmo {

// The base is named in full so that QML tooling finds it.
class LitHeadItem : public velmo::HeadItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LitHeadPainter)
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(QString tint READ tint WRITE setTint NOTIFY tintChanged)
public:
    explicit LitHeadItem(QQuickItem* parent = nullptr);

    QString mood() const { return mood_; }
    void setMood(const QString& mood);
    QString tint() const { return eyeTintName(tint_); }
    void setTint(const QString& name);

    EyeChannels channels() const;
    void paint(QPainter* painter) override;

signals:
    void moodChanged();
    void tintChanged();

private:
    QString mood_;
    EyeTint tint_ = EyeTint::warm;
};

}  // namespace velmo
