#pragma once
// What the flat list models of the pages share: how many rows a list gives a view and which item
// an index stands for, so that an index the view still holds after the list shrank finds none.

#include <QModelIndex>

namespace ListRows {

// The rows under `parent`: every item of the list under the root, none under an item.
template <class List> int count(const List& list, const QModelIndex& parent) {
    return parent.isValid() ? 0 : static_cast<int>(list.size());
}

// The item at the index's row, or none for an invalid index or a row outside the list.
template <class List> auto at(const List& list, const QModelIndex& index) -> decltype(&list.at(0)) {
    if (!index.isValid() || index.row() < 0 || index.row() >= list.size())
        return nullptr;
    return &list.at(index.row());
}

} // namespace ListRows
