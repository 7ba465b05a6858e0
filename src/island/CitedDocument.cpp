/*
 * Each setter drops an unchanged value, stores a new one, emits changed and then runs refill,
 * which rewrites the whole document and emits filled last. refill waits for a document, so the
 * properties can arrive in whatever order QML sets them. Until then shown_ and marks_ keep their
 * former values.
 */
#include "island/CitedDocument.h"

#include <QTextDocument>

#include "island/Citations.h"

namespace velmo {

void CitedDocument::setDocument(QQuickTextDocument* document) {
    if (document_ == document)
        return;
    document_ = document;
    emit changed();
    refill();
}

void CitedDocument::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit changed();
    refill();
}

void CitedDocument::setSize(double size) {
    if (qFuzzyCompare(size_, size))
        return;
    size_ = size;
    emit changed();
    refill();
}

void CitedDocument::setFont(const QFont& font) {
    if (font_ == font)
        return;
    font_ = font;
    emit changed();
    refill();
}

void CitedDocument::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit changed();
    refill();
}

void CitedDocument::setTracking(double tracking) {
    // qFuzzyCompare is relative, so next to 0, the default, it has hardly any tolerance; adding 1
    // to both sides gives it some.
    if (qFuzzyCompare(tracking_ + 1, tracking + 1))
        return;
    tracking_ = tracking;
    emit changed();
    refill();
}

QFont CitedDocument::markFont() const { return Citations::markFont(font_, size_); }
double CitedDocument::markRaise() const { return Citations::markRaise(size_); }

void CitedDocument::refill() {
    if (!document_ || !document_->textDocument())
        return;
    const StyledText styled = Citations::styled(text_, size_);
    QFont body = font_;
    body.setLetterSpacing(QFont::AbsoluteSpacing, tracking_);
    Citations::fill(*document_->textDocument(), styled, body, color_, size_);
    shown_ = styled.text;
    marks_.clear();
    // Text and styles share one index. The thin space is passed over, so each entry points at a
    // digit: "ab", thin space, "1" gives position 3, digit 1.
    for (qsizetype i = 0; i < styled.text.size(); ++i)
        if (const int digit = styled.styles[i].mark; digit > 0 && styled.text[i] != QChar(0x2009))
            marks_.append(QVariantMap{{QStringLiteral("position"), int(i)}, {QStringLiteral("digit"), digit}});
    emit filled();
}

}  // namespace velmo
