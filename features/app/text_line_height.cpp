/*
 * Keeps one proportional line height on all blocks of a text document. A new document or factor
 * applies it at once, and the document's `contentsChanged` applies it again after edits.
 */
#include "features/app/text_line_height.h"

#include <QScopedValueRollback>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace corvane {

TextLineHeight::TextLineHeight(QObject* parent)
    : QObject(parent) {}

void TextLineHeight::setDocument(QQuickTextDocument* document) {
    if (document == m_document)
        return;
    // Otherwise the former document, if still alive, would go on calling `apply` with its edits.
    disconnect(m_changes);
    m_document = document;
    if (QTextDocument* text = document ? document->textDocument() : nullptr) {
        // New text comes as new blocks in the default format: apply again after each change.
        m_changes = connect(text, &QTextDocument::contentsChanged, this, &TextLineHeight::apply);
    }
    apply();
    emit documentChanged();
}

void TextLineHeight::setFactor(qreal factor) {
    if (qFuzzyCompare(factor, m_factor))
        return;
    m_factor = factor;
    apply();
    emit factorChanged();
}

void TextLineHeight::apply() {
    QTextDocument* text = m_document ? m_document->textDocument() : nullptr;
    // Setting the format changes the document too.
    if (!text || m_applying)
        return;
    const QScopedValueRollback guard(m_applying, true);
    QTextBlockFormat format;
    // The height is a percentage: a factor of 1.5 becomes 150.
    format.setLineHeight(m_factor * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    // Merging sets the line height alone; the blocks keep their alignment and margins.
    cursor.mergeBlockFormat(format);
}

} // namespace corvane
