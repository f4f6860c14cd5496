// The cash drawer properties dialog: one drawer entry's name, printer, pulse time, pin meaning and aliases.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/CashDrawerSetting.h"
#include "editors/EntryRules.h"
#include "editors/NamingDialogs.h"
#include "shell/LabelledDialog.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

namespace cash_drawer_ids {
inline constexpr int kDialog = 12000;
inline constexpr int kPropertiesGroup = 12011;
inline constexpr int kNameLabel = 12001;
inline constexpr int kName = 1016;
inline constexpr int kPrinterLabel = 12013;
inline constexpr int kPrinter = 1046;
inline constexpr int kPulseLabel = 12003;
inline constexpr int kPulse = 1009;
inline constexpr int kPulseRange = 12007;
inline constexpr int kPinLabel = 12004;
inline constexpr int kPin = 1004;
inline constexpr int kLdnGroup = 12012;
inline constexpr int kAliases = 1048;
inline constexpr int kAliasNew = 12005;
inline constexpr int kAliasRemove = 12006;
inline constexpr int kAliasRename = 12010;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace cash_drawer_ids

/// The dialog as the presenter sees it. Changes the presenter makes are not reported back as edits.
class ICashDrawerView : public IAliasListView {
public:
    virtual ~ICashDrawerView() = default;
    virtual void SetPrinters(const std::vector<std::u16string>& names) = 0;
    virtual int SelectedPrinter() const = 0;  ///< -1 when none
    virtual void SelectPrinter(int index) = 0;
    virtual void SetDeviceName(const std::u16string& name) = 0;
    virtual std::u16string DeviceName() const = 0;
    virtual void SetPulseText(const std::u16string& text) = 0;
    virtual std::u16string PulseText() const = 0;
    /// The texts of the pin low meaning choices ("Open", "Close"), before the index is set.
    virtual void SetPinChoices(const std::vector<std::u16string>& choices) = 0;
    virtual void SetPinIndex(int index) = 0;
    virtual int PinIndex() const = 0;
    /// Closes the dialog with OK (true) or Cancel (false).
    virtual void EndDialog(bool ok) = 0;
    virtual setup::ILabelledDialog& Labels() = 0;
};

class CCashDrawer {
public:
    /// naming: New and Copy (the name follows the chosen printer until it is edited); clear for Properties.
    CCashDrawer(ICashDrawerView& view, const setup::CLanguageTable& texts, CCashDrawerSetting setting,
                bool naming);

    void OnInitDialog();
    void OnPrinterChanged();
    void OnNameEdited() { m_nameEdited = true; }
    void OnAliasNew();
    void OnAliasRemove();
    void OnAliasRename();
    /// Validates, stores the entry (under a new name: the old entry and its aliases go first) and closes
    /// with OK; on a refused field it says why, focuses the field, stores nothing and stays open.
    void OnOk();
    void OnCancel() { m_view.EndDialog(false); }

    /// The device name stored by OK.
    const std::u16string& DeviceName() const { return m_deviceName; }

private:
    ICashDrawerView& m_view;
    const setup::CLanguageTable& m_texts;
    CCashDrawerSetting m_setting;
    bool m_naming;
    bool m_nameEdited = false;
    std::vector<std::u16string> m_printers;
    std::u16string m_deviceName = FirstDrawerName(u"");
};

}  // namespace editors
