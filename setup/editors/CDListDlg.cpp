// The cash drawer page: the list of drawer entries and its buttons.
#include "editors/CDListDlg.h"

#include "editors/EntryRules.h"
#include "shell/LanguageTable.h"
#include "shell/TextIds.h"

namespace editors {

namespace {
// Drives the drawer list: entries read from the store become rows in m_rows, which matches the
// view's list row for row. The button handlers turn the view's selected row back into an entry
// name through m_rows and hand that name to the store, the editor or the tester. Changes are not
// patched into the list; it is read afresh from the store after a removal or a stored edit.
constexpr int kColumns = 4;
}  // namespace

CCDListDlg::CCDListDlg(IEntryListView& view, const setup::CLanguageTable& texts, ICashDrawerEditor* editor,
                       IDeviceTester* tester)
    : m_view(view), m_texts(texts), m_editor(editor), m_tester(tester) {}

void CCDListDlg::OnInitDialog() {
    // Integer division: a client width of 402 gives four columns of 100 and leaves 2 unused.
    const int width = m_view.ListClientWidth() / kColumns;
    std::vector<ListColumn> columns;
    for (int i = 0; i < kColumns; ++i)
        columns.push_back(ListColumn{m_texts.GetText(cd_list_ids::kFirstColumnText + i), width});
    m_view.SetupColumns(columns);
    RefillList(0, u"");
    m_texts.ApplyToDialog(m_view.Labels());
}

std::vector<std::u16string> CCDListDlg::RowTexts(const CCashDrawerSetting& setting,
                                                 const setup::CLanguageTable* texts) {
    // Only 0 and 1 have a text in the language table; another stored value goes through PinText,
    // which shows it as an empty cell.
    const bool known = setting.pinLowMeaning == 0 || setting.pinLowMeaning == 1;
    return {setting.name, CCashDrawerSetting::PulseText(setting.pulseOnTime),
            texts != nullptr && known ? texts->TextOr(setup::text_ids::kPinOpen + setting.pinLowMeaning)
                                      : CCashDrawerSetting::PinText(setting.pinLowMeaning),
            setting.printer};
}

void CCDListDlg::RefillList(int rowToSelect, const std::u16string& nameToSelect) {
    // Read before SetRows replaces the rows, since the view's selection may not survive that.
    const int selectedBefore = m_view.SelectedRow();
    m_rows.clear();
    int namedRow = -1;
    for (const auto& name : CCashDrawerSetting::ListEntries()) {
        CCashDrawerSetting setting;
        // An entry that cannot be loaded gets no row, so namedRow counts rows in m_rows and not
        // positions in the store's list.
        if (!setting.Load(name)) continue;
        if (!nameToSelect.empty() && nameToSelect == setting.name) namedRow = static_cast<int>(m_rows.size());
        m_rows.push_back(RowTexts(setting, &m_texts));
    }
    m_view.SetRows(m_rows);
    // With (-1, name) and the named entry in the third row, row becomes 2. If the name is not
    // found, the earlier selection is used, and a row past the new end selects nothing.
    const int row = rowToSelect >= 0 ? rowToSelect : namedRow >= 0 ? namedRow : selectedBefore;
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_view.SelectRow(row);
}

std::u16string CCDListDlg::SelectedName() const {
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
    return m_rows[row][0];
}

void CCDListDlg::RunEditor(CCashDrawerSetting& setting, bool naming) {
    if (m_editor == nullptr) return;
    // A cancelled dialog returns nullopt and leaves the list as it is.
    if (auto stored = m_editor->EditDrawer(setting, naming)) RefillList(-1, *stored);
}

void CCDListDlg::OnNew() {
    CCashDrawerSetting setting;
    setting.Reset();
    RunEditor(setting, true);
}

void CCDListDlg::OnRemove() {
    const std::u16string name = SelectedName();
    if (!name.empty()) CCashDrawerSetting::RemoveEntry(name);
    RefillList(0, u"");
}

void CCDListDlg::OnCopy() {
    const std::u16string name = SelectedName();
    if (name.empty()) return;
    auto setting = DrawerCopySource(name);
    if (setting) RunEditor(*setting, true);
}

void CCDListDlg::OnProperties() {
    const std::u16string name = SelectedName();
    if (name.empty()) return;
    CCashDrawerSetting setting;
    setting.Load(name);
    // With naming clear, choosing another printer in the dialog does not change the device name.
    RunEditor(setting, false);
}

void CCDListDlg::OnTest() {
    const std::u16string name = SelectedName();
    if (m_tester == nullptr || name.empty()) return;
    m_view.SetWaitCursor(true);  // the test waits for the printer, up to seconds on an absent port
    const DeviceTestResult result = m_tester->TestDrawer(name);
    m_view.SetWaitCursor(false);
    ShowTestResult(result, m_texts);
}

}  // namespace editors
