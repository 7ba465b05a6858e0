#pragma once
// The island's animated eyes: the mood, the sound level, the remote flag and the tint go
// into the rig every frame; the rig's current channels are drawn as a lit head. QML uses
// it through CueEyes, which drives the frames.
#include <QImage>
#include <QSizeF>

#include "design/eyes/EyesItem.h"

namespace velmo {

// The base is named in full so that QML tooling finds it.
class CueEyesItem : public velmo::EyesItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CueEyesPainter)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool remote READ remote WRITE setRemote NOTIFY remoteChanged)
    Q_PROPERTY(QString tint READ tint WRITE setTint NOTIFY tintChanged)
public:
    explicit CueEyesItem(QQuickItem* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    bool remote() const { return remote_; }
    void setRemote(bool remote);
    QString tint() const { return eyeTintName(tint_); }
    void setTint(const QString& name);

    void paint(QPainter* painter) override;

signals:
    void levelChanged();
    void remoteChanged();
    void tintChanged();

protected:
    void feed(EyeRig& rig) const override;

private:
    // What the kept picture of the head's body was drawn for.
    struct BodyKey {
        double headHeight = 0;
        QSizeF size;
        double scale = 0;
        double tilt = 0;
        double squash = 0;
        bool operator==(const BodyKey&) const = default;
    };

    double level_ = 0;
    bool remote_ = false;
    EyeTint tint_ = EyeTint::warm;
    QImage body_;
    BodyKey bodyKey_;
};

}  // namespace velmo
