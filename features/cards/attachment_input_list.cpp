/*
 * Serves the picked attachments to views as a flat list model. Views read a row through `data` by
 * role, with size and kind derived from the attachment at each read. The methods that change the
 * list tell the views before and after, then emit `countChanged`; a call that would change nothing
 * returns before any signal.
 */
#include "features/cards/attachment_input_list.h"

#include "features/cards/card_formats.h"
#include "services/attachment_input/attachment_mime_type.h"

namespace corvane {

int AttachmentInputListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has 0.
    return parent.isValid() ? 0 : static_cast<int>(m_inputs.size());
}

QVariant AttachmentInputListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CorvaneAttachmentInput& input = m_inputs.at(index.row());
    switch (role) {
    case NameRole:
        return input.name;
    case SizeTextRole:
        return formatAttachmentSize(input.bytes.size());
    case KindRole:
        return attachmentKind(input.mimeType);
    default:
        return {};
    }
}

QHash<int, QByteArray> AttachmentInputListModel::roleNames() const {
    return {{NameRole, "name"}, {SizeTextRole, "sizeText"}, {KindRole, "kind"}};
}

void AttachmentInputListModel::append(QList<CorvaneAttachmentInput> inputs) {
    if (inputs.isEmpty())
        return;
    const int first = rowCount();
    // Both ends are inclusive: 2 attachments added to 3 become rows 3 to 4.
    beginInsertRows({}, first, first + static_cast<int>(inputs.size()) - 1);
    m_inputs.append(std::move(inputs));
    endInsertRows();
    emit countChanged();
}

void AttachmentInputListModel::removeAt(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_inputs.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void AttachmentInputListModel::clear() {
    if (m_inputs.isEmpty())
        return;
    beginResetModel();
    m_inputs.clear();
    endResetModel();
    emit countChanged();
}

} // namespace corvane
