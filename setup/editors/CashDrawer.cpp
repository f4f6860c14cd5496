// The cash drawer properties dialog's behaviour.
#include "editors/CashDrawer.h"

#include "common/config/DecimalText.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "editors/PrinterSetting.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "shell/TextIds.h"

namespace editors {

using namespace cash_drawer_ids;

namespace {

// Fills the dialog from a setting, reacts to its controls and, on OK, checks the fields and stores
// a new entry built from them. OnInitDialog has to run first: it reads the printer names into
// m_printers in the order the view shows them, and later handlers use the view's index to look
// names up there. m_setting keeps the values the dialog was opened with, so its name still
// identifies the old entry when OK stores under another one.
bool EqualsNoCase(const std::u16string& a, const std::u16string& b) {
    return platform::EqualsNoCase(a, b);
}

}  // namespace

CCashDrawer::CCashDrawer(ICashDrawerView& view, const setup::CLanguageTable& texts,
                         CCashDrawerSetting setting, bool naming)
    : m_view(view), m_texts(texts), m_setting(std::move(setting)), m_naming(naming) {}

void CCashDrawer::OnInitDialog() {
    m_view.SetPinChoices({m_texts.TextOr(setup::text_ids::kPinOpen), m_texts.TextOr(setup::text_ids::kPinOpen + 1)});
    m_printers = CPrinterSetting::ListEntries();
    m_view.SetPrinters(m_printers);
    // The first printer is the default, or -1 when there is none; a stored printer name that
    // matches without regard to case replaces it.
    int printer = m_printers.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_printers.size(); ++i)
        if (EqualsNoCase(m_printers[i], m_setting.printer)) {
            printer = static_cast<int>(i);
            break;
        }
    m_view.SelectPrinter(printer);
    m_view.SetAliases(CCashDrawerSetting::ReadAliases(m_setting.name));

    m_deviceName = m_setting.name;
    if (m_deviceName.empty()) m_deviceName = FirstDrawerName(printer >= 0 ? m_printers[printer] : u"");
    m_view.SetDeviceName(m_deviceName);
    m_view.SetPulseText(common::FormatDecimal(m_setting.pulseOnTime));
    m_view.SetPinIndex(m_setting.pinLowMeaning);
    m_texts.ApplyToDialog(m_view.Labels());
}

void CCashDrawer::OnPrinterChanged() {
    // The name follows the printer only for New and Copy and only until the user edits it:
    // choosing "POS1" then proposes "POS1CD".
    if (m_nameEdited || !m_naming) return;
    const int printer = m_view.SelectedPrinter();
    if (printer < 0 || printer >= static_cast<int>(m_printers.size())) return;
    m_view.SetDeviceName(m_printers[printer] + u"CD");
}

void CCashDrawer::OnAliasNew() {
    AliasNew(m_view, m_view.DeviceName(), kName, kAliases);
}

void CCashDrawer::OnAliasRemove() {
    AliasRemove(m_view);
}

void CCashDrawer::OnAliasRename() {
    AliasRename(m_view, kAliases);
}

void CCashDrawer::OnOk() {
    int pulse = 0;
    // Pulse, name and aliases are all checked before anything is stored, and the first refused one
    // ends OK with the dialog still open.
    if (auto problem = PulseOnTimeFromText(m_view.PulseText(), pulse, &m_texts)) {
        setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONWARNING);
        m_view.FocusControl(kPulse);
        return;
    }
    const std::u16string name = m_view.DeviceName();
    if (RefuseName(m_view, name, kName)) return;
    const std::vector<std::u16string> aliases = m_view.Aliases();
    for (const auto& alias : aliases)
        if (RefuseName(m_view, alias, kAliases)) return;

    // Starts from the defaults, not from m_setting, so a field added to the setting must be copied
    // here too or OK resets it.
    CCashDrawerSetting entry;
    entry.name = name;
    entry.pulseOnTime = pulse;
    const int pin = m_view.PinIndex();
    entry.pinLowMeaning = pin >= 0 ? pin : m_setting.pinLowMeaning;  // an odd stored value stays as it was
    const int printer = m_view.SelectedPrinter();
    entry.printer = printer >= 0 && printer < static_cast<int>(m_printers.size()) ? m_printers[printer] : u"";
    entry.aliases = aliases;

    if (auto problem = StoreDrawerEntry(entry, m_setting.name)) {
        setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONERROR);
        return;
    }
    // Set only after the store accepted the entry, so a failed OK leaves DeviceName() unchanged.
    m_deviceName = name;
    m_view.EndDialog(true);
}

}  // namespace editors
