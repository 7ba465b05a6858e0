#pragma once
// Adds a fixed amount of space between the lines of an editable or selectable text
// (TextEdit has no line height of its own): every paragraph of `document` gets `extra`
// pixels more between its lines, kept as the text changes.
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class ExtraLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(double extra READ extra WRITE setExtra NOTIFY changed)
public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    double extra() const { return extra_; }
    void setExtra(double extra);

signals:
    void changed();

private:
    void apply();

    QPointer<QQuickTextDocument> document_;
    double extra_ = 0;
    bool applying_ = false;
};

}  // namespace velmo
