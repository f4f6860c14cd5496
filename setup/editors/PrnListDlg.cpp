// The printer page: the list of printer entries and its buttons.
#include "editors/PrnListDlg.h"

#include "common/config/DecimalText.h"
#include "editors/EntryRules.h"
#include "shell/LanguageTable.h"
#include "shell/TextIds.h"

namespace editors {

namespace {

// Keeps a list view in step with the stored printer entries and turns button presses into store
// changes, dialogs or tests. RefillList is the central step: it reads the store and rebuilds
// m_rows and m_portsInUse together, so that one index means the same entry in both vectors and in
// the view. The button handlers find their entry through the selected row and m_rows, and refill
// the list once the store may have changed. OnInitDialog comes first, because it sets up the
// columns that the rows are shown in.
constexpr int kColumns = 6;
// RowTexts writes the model text to this cell and OnTest reads it back for the tester, so both
// must use the same index.
constexpr int kModelColumn = 5;

}  // namespace

CPrnListDlg::CPrnListDlg(IEntryListView& view, const setup::CLanguageTable& texts, IPrinterEditor* editor,
                         IDeviceTester* tester)
    : m_view(view), m_texts(texts), m_editor(editor), m_tester(tester) {}

std::vector<int> CPrnListDlg::ColumnWidths(int clientWidth) {
    // Integer arithmetic throughout: a width of 600 gives d = 100 and other = 80, so the columns
    // are 100, 166 and four times 80, 586 in all, which leaves 14 unused.
    const int d = clientWidth / 6;
    const int other = d - clientWidth / 30;
    return {d, d + (2 * d) / 3, other, other, other, other};
}

void CPrnListDlg::OnInitDialog() {
    const std::vector<int> widths = ColumnWidths(m_view.ListClientWidth());
    std::vector<ListColumn> columns;
    for (int i = 0; i < kColumns; ++i)
        columns.push_back(ListColumn{m_texts.GetText(prn_list_ids::kFirstColumnText + i), widths[i]});
    m_view.SetupColumns(columns);
    RefillList(0, u"");
    m_texts.ApplyToDialog(m_view.Labels());
}

std::vector<std::u16string> CPrnListDlg::RowTexts(const CPrinterSetting& setting, const setup::CLanguageTable* texts) {
    std::vector<std::u16string> row(kColumns);
    row[0] = setting.name;
    if (setting.portType == kPortSerial) {
        row[1] = setting.interfaceName;
        row[2] = common::FormatDecimal(setting.baudRate);
    } else {
        switch (setting.linkKind) {
            case kPortParallel: row[1] = setting.targetPort + u"->" + setting.interfaceName; break;
            case kPortUsb: row[1] = u"USB->" + setting.interfaceName; break;
            case kPortEthernet:
                row[1] = setting.ipAddress + u":" + common::FormatDecimal(setting.ipPort) + u"->" +
                         setting.interfaceName;
                break;
            default: return row;  // a virtual port without a record: the name only
        }
    }
    row[3] = CPrinterSetting::PaperText(setting.paperCode);
    // Only priorities 0 and 1 have a text in the language table, at consecutive ids from
    // kPrioritySpeed; another value, or no table, falls back to PriorityText.
    row[4] = texts != nullptr && (setting.priority == 0 || setting.priority == 1)
                 ? texts->TextOr(setup::text_ids::kPrioritySpeed + setting.priority)
                 : CPrinterSetting::PriorityText(setting.priority);
    row[kModelColumn] = CPrinterSetting::ModelText(setting.model);
    return row;
}

void CPrnListDlg::RefillList(int rowToSelect, const std::u16string& nameToSelect) {
    // Must be read before SetRows, which replaces the rows and with them the selection.
    const int selectedBefore = m_view.SelectedRow();
    m_rows.clear();
    m_portsInUse.clear();
    int namedRow = -1;
    for (const auto& name : CPrinterSetting::ListEntries()) {
        CPrinterSetting setting;
        // An entry that does not load gets no row, so row numbers can differ from positions in
        // ListEntries. The named row is therefore taken from m_rows.size(): with A, B and C stored
        // and B failing to load, C is row 1.
        if (!setting.Load(name)) continue;
        if (!nameToSelect.empty() && nameToSelect == setting.name) namedRow = static_cast<int>(m_rows.size());
        m_rows.push_back(RowTexts(setting, &m_texts));
        m_portsInUse.push_back(setting.interfaceName);
    }
    m_view.SetRows(m_rows);
    // An explicit row wins, then the named row, then the old selection. A result past the end,
    // such as old row 2 when two rows are left, selects nothing.
    const int row = rowToSelect >= 0 ? rowToSelect : namedRow >= 0 ? namedRow : selectedBefore;
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_view.SelectRow(row);
}

std::u16string CPrnListDlg::SelectedName() const {
    const int row = m_view.SelectedRow();
    // No selection gives an empty name, which the handlers take as nothing to act on.
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
    return m_rows[row][0];
}

void CPrnListDlg::RunEditor(CPrinterSetting& setting, int ownRow) {
    if (m_editor == nullptr) return;
    // Passing -1 lets the stored name choose the row, so a renamed or new entry ends up selected;
    // without a stored name the list is left as it is.
    if (auto stored = m_editor->EditPrinter(setting, m_portsInUse, ownRow)) RefillList(-1, *stored);
}

void CPrnListDlg::OnNew() {
    CPrinterSetting setting;
    setting.Reset();
    RunEditor(setting, -1);
}

void CPrnListDlg::OnRemove() {
    const std::u16string name = SelectedName();
    if (!name.empty()) CPrinterSetting::RemoveEntry(name);
    // Runs without a selection too, so the press then just rereads the store and selects the first
    // row.
    RefillList(0, u"");
}

void CPrnListDlg::OnCopy() {
    const std::u16string name = SelectedName();
    if (name.empty()) return;
    auto setting = PrinterCopySource(name);
    if (setting) RunEditor(*setting, -1);
}

void CPrnListDlg::OnProperties() {
    const std::u16string name = SelectedName();
    if (name.empty()) return;
    CPrinterSetting setting;
    setting.Load(name);
    RunEditor(setting, m_view.SelectionMark());
}

void CPrnListDlg::OnTest() {
    const int row = m_view.SelectedRow();
    if (m_tester == nullptr || row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_view.SetWaitCursor(true);  // the test waits for the printer, up to seconds on an absent port
    const DeviceTestResult result = m_tester->TestPrinter(m_rows[row][0], m_rows[row][kModelColumn]);
    // Turned off before the result is shown, and paired with the call above, since the wx view
    // counts busy cursor calls.
    m_view.SetWaitCursor(false);
    ShowTestResult(result, m_texts);
}

}  // namespace editors
