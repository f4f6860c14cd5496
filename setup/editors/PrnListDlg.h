// The printer page of the main window: lists the printer entries and adds, removes, copies, edits and tests
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/DeviceTester.h"
#include "editors/EntryListView.h"
#include "editors/PrinterSetting.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

namespace prn_list_ids {
inline constexpr int kPage = 15000;
inline constexpr int kList = 1031;
inline constexpr int kNew = 15001;
inline constexpr int kRemove = 15002;
inline constexpr int kCopy = 15003;
inline constexpr int kProperties = 15004;
inline constexpr int kTest = 15005;
inline constexpr int kFirstColumnText = 15100;  ///< "Name"; the five others follow
}  // namespace prn_list_ids

/// What the page opens: the properties dialog.
class IPrinterEditor {
public:
    virtual ~IPrinterEditor() = default;
    /// Runs the properties dialog on the prepared setting, with the port names in use and the own row (-1
    /// for New and Copy). The device name stored when it ends with OK; nullopt when nothing was stored.
    virtual std::optional<std::u16string> EditPrinter(CPrinterSetting& setting,
                                                      const std::vector<std::u16string>& portsInUse,
                                                      int ownRow) = 0;
};

class CPrnListDlg {
public:
    /// editor may be null: New, Copy and Properties then do nothing; tester may be null: Test does nothing.
    /// Test hands the tester the entry's name and the text of its "Model" column.
    CPrnListDlg(IEntryListView& view, const setup::CLanguageTable& texts, IPrinterEditor* editor,
                IDeviceTester* tester = nullptr);

    /// Columns, the rows from the store, then the page's texts.
    void OnInitDialog();
    /// Reloads every row from the store and selects rowToSelect when it is 0 or more, else the row named
    /// nameToSelect (case-sensitive), else the row that was selected before.
    void RefillList(int rowToSelect, const std::u16string& nameToSelect);

    void OnNew();
    void OnRemove();
    void OnCopy();
    void OnProperties();  ///< also a double click on the list
    void OnTest();

    /// The interface of every row, in row order.
    const std::vector<std::u16string>& PortsInUse() const { return m_portsInUse; }
    /// The column widths for a list client width.
    static std::vector<int> ColumnWidths(int clientWidth);
    /// The texts of a row of the list (the priority in the table's language when one is given, else English).
    static std::vector<std::u16string> RowTexts(const CPrinterSetting& setting,
                                                const setup::CLanguageTable* texts = nullptr);

private:
    std::u16string SelectedName() const;
    void RunEditor(CPrinterSetting& setting, int ownRow);

    IEntryListView& m_view;
    const setup::CLanguageTable& m_texts;
    IPrinterEditor* m_editor;
    IDeviceTester* m_tester;
    std::vector<std::vector<std::u16string>> m_rows;
    std::vector<std::u16string> m_portsInUse;
};

}  // namespace editors
