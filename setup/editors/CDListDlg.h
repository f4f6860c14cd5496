// The cash drawer page of the main window: lists the drawer entries and adds, removes, copies, edits and
// tests them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/CashDrawerSetting.h"
#include "editors/DeviceTester.h"
#include "editors/EntryListView.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

namespace cd_list_ids {
inline constexpr int kPage = 14000;
inline constexpr int kList = 1036;
inline constexpr int kNew = 14001;
inline constexpr int kRemove = 14002;
inline constexpr int kCopy = 14003;
inline constexpr int kProperties = 14004;
inline constexpr int kTest = 14005;
inline constexpr int kFirstColumnText = 14100;  ///< "Name"; the three others follow
}  // namespace cd_list_ids

/// What the page opens: the properties dialog.
class ICashDrawerEditor {
public:
    virtual ~ICashDrawerEditor() = default;
    /// Runs the properties dialog on the prepared setting; naming is set for New and Copy. The device name
    /// stored when it ends with OK; nullopt when nothing was stored.
    virtual std::optional<std::u16string> EditDrawer(CCashDrawerSetting& setting, bool naming) = 0;
};

class CCDListDlg {
public:
    /// editor may be null: New, Copy and Properties then do nothing; tester may be null: Test does nothing.
    CCDListDlg(IEntryListView& view, const setup::CLanguageTable& texts, ICashDrawerEditor* editor,
               IDeviceTester* tester = nullptr);

    void OnInitDialog();
    /// As the printer page: rowToSelect when 0 or more, else the row named nameToSelect, else the row that
    /// was selected before.
    void RefillList(int rowToSelect, const std::u16string& nameToSelect);

    void OnNew();
    void OnRemove();
    void OnCopy();
    void OnProperties();  ///< also a double click on the list
    void OnTest();

    /// The texts of a row of the list (the pin low meaning in the table's language when one is given).
    static std::vector<std::u16string> RowTexts(const CCashDrawerSetting& setting,
                                                const setup::CLanguageTable* texts = nullptr);

private:
    std::u16string SelectedName() const;
    void RunEditor(CCashDrawerSetting& setting, bool naming);

    IEntryListView& m_view;
    const setup::CLanguageTable& m_texts;
    ICashDrawerEditor* m_editor;
    IDeviceTester* m_tester;
    std::vector<std::vector<std::u16string>> m_rows;
};

}  // namespace editors
