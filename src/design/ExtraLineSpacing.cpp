/*
 * Writes the extra line distance into every block of the document, again after each content change
 * and whenever the document or the amount is set.
 */
#include "design/ExtraLineSpacing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace velmo {

void ExtraLineSpacing::setDocument(QQuickTextDocument* document) {
    if (document_ == document)
        return;
    if (document_ && document_->textDocument())
        disconnect(document_->textDocument(), nullptr, this, nullptr);
    document_ = document;
    if (document_ && document_->textDocument())
        connect(document_->textDocument(), &QTextDocument::contentsChanged, this, &ExtraLineSpacing::apply);
    emit changed();
    apply();
}

void ExtraLineSpacing::setExtra(double extra) {
    if (extra_ == extra)
        return;
    extra_ = extra;
    emit changed();
    apply();
}

void ExtraLineSpacing::apply() {
    if (applying_ || !document_ || !document_->textDocument())
        return;
    // Setting a block format changes the document, which signals contentsChanged and calls apply()
    // again; the flag ends that recursion.
    applying_ = true;
    QTextDocument* doc = document_->textDocument();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Blocks that already have the distance are skipped, so a pass with nothing to correct
        // makes no edits.
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == extra_)
            continue;
        format.setLineHeight(extra_, QTextBlockFormat::LineDistanceHeight);
        QTextCursor(block).setBlockFormat(format);
    }
    applying_ = false;
}

}  // namespace velmo
