// What a page that lists device entries shows and reports; the printer and cash drawer page presenters
// drive it.
#pragma once

#include <string>
#include <vector>

#include "shell/LabelledDialog.h"

namespace editors {

/// One column of the list: header text and width in pixels; all columns are left-aligned.
struct ListColumn {
    std::u16string header;
    int width = 0;
    friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

/// The page as the presenter sees it: a report list with single, full-row selection that stays shown, and
/// the page's buttons.
class IEntryListView {
public:
    virtual ~IEntryListView() = default;
    /// Full-row selection and these columns, in order.
    virtual void SetupColumns(const std::vector<ListColumn>& columns) = 0;
    /// The width of the list's client area in pixels.
    virtual int ListClientWidth() const = 0;
    /// Replaces every row; each row holds one text per column.
    virtual void SetRows(const std::vector<std::vector<std::u16string>>& rows) = 0;
    /// The first selected row, -1 when none.
    virtual int SelectedRow() const = 0;
    /// The list's selection mark, -1 when none.
    virtual int SelectionMark() const = 0;
    /// Makes the row the selection mark, selected and focused.
    virtual void SelectRow(int row) = 0;
    /// Shows the wait cursor (on) until it is taken back (off), while a test runs.
    virtual void SetWaitCursor(bool on) = 0;
    virtual setup::ILabelledDialog& Labels() = 0;
};

}  // namespace editors
