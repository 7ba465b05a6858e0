#pragma once
// Fills the document of a read-only TextEdit with an answer as Citations styles it, and
// again whenever the text, the size, the font or the colour change. The edit's own text
// is never set, so nothing of the answer is read as rich text.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class CitedDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Letter spacing of the body text in pixels (negative draws it tighter).
    Q_PROPERTY(double tracking READ tracking WRITE setTracking NOTIFY changed)
    // The shown text as plain characters (marks as thin space and digit), for tests.
    Q_PROPERTY(QString shown READ shown NOTIFY filled)
    // The citation marks to draw: {position: the digit's index in the document, digit}.
    Q_PROPERTY(QVariantList marks READ marks NOTIFY filled)
    // How the view draws a mark's digit: its font, and how far its baseline is raised
    // above the body's.
    Q_PROPERTY(QFont markFont READ markFont NOTIFY changed)
    Q_PROPERTY(double markRaise READ markRaise NOTIFY changed)
public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    QString text() const { return text_; }
    void setText(const QString& text);
    double size() const { return size_; }
    void setSize(double size);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double tracking() const { return tracking_; }
    void setTracking(double tracking);
    QString shown() const { return shown_; }
    QVariantList marks() const { return marks_; }
    QFont markFont() const;
    double markRaise() const;

signals:
    void changed();
    void filled();

private:
    void refill();

    QPointer<QQuickTextDocument> document_;
    QString text_;
    double size_ = 16;
    QFont font_;
    QColor color_;
    double tracking_ = 0;
    QString shown_;
    QVariantList marks_;
};

}  // namespace velmo
