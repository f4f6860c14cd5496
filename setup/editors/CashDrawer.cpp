// The cash drawer properties dialog's behaviour.
#include "editors/CashDrawer.h"

#include "common/config/DecimalText.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "editors/PrinterSetting.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace editors {

using namespace cash_drawer_ids;

namespace {

constexpr int kMinPulse = 1;
constexpr int kMaxPulse = 199;

bool EqualsNoCase(const std::u16string& a, const std::u16string& b) {
    return platform::EqualsNoCase(a, b);
}

}  // namespace

std::optional<long long> ParseInteger(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::size_t end = text.size();
    while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i == end) return std::nullopt;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

CCashDrawer::CCashDrawer(ICashDrawerView& view, const setup::CLanguageTable& texts,
                         CCashDrawerSetting setting, bool naming)
    : m_view(view), m_texts(texts), m_setting(std::move(setting)), m_naming(naming) {}

void CCashDrawer::OnInitDialog() {
    m_printers = CPrinterSetting::ListEntries();
    m_view.SetPrinters(m_printers);
    int printer = m_printers.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_printers.size(); ++i)
        if (EqualsNoCase(m_printers[i], m_setting.printer)) {
            printer = static_cast<int>(i);
            break;
        }
    m_view.SelectPrinter(printer);
    m_view.SetAliases(CCashDrawerSetting::ReadAliases(m_setting.name));

    m_deviceName = m_setting.name;
    if (m_deviceName.empty()) m_deviceName = printer >= 0 ? m_printers[printer] + u"CD" : u"KT5500CD";
    m_view.SetDeviceName(m_deviceName);
    m_view.SetPulseText(common::FormatDecimal(m_setting.pulseOnTime));
    m_view.SetPinIndex(m_setting.pinLowMeaning);
    m_texts.ApplyToDialog(m_view.Labels());
}

void CCashDrawer::OnPrinterChanged() {
    if (m_nameEdited || !m_naming) return;
    const int printer = m_view.SelectedPrinter();
    if (printer < 0 || printer >= static_cast<int>(m_printers.size())) return;
    m_view.SetDeviceName(m_printers[printer] + u"CD");
}

bool CCashDrawer::RefuseName(const std::u16string& name, int focusId) {
    const auto problem = EntryNameProblem(name);
    if (!problem) return false;
    setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONWARNING);
    m_view.FocusControl(focusId);
    return true;
}

void CCashDrawer::OnAliasNew() {
    const std::u16string deviceName = m_view.DeviceName();
    if (deviceName.empty()) {
        m_view.FocusControl(kName);
        return;
    }
    const std::u16string alias = m_view.AskNewAlias(deviceName);
    if (alias.empty() || RefuseName(alias, kAliases)) return;
    auto aliases = m_view.Aliases();
    aliases.push_back(alias);
    m_view.SetAliases(aliases);
}

void CCashDrawer::OnAliasRemove() {
    auto aliases = m_view.Aliases();
    const int selected = m_view.SelectedAlias();
    if (selected < 0 || selected >= static_cast<int>(aliases.size())) return;
    aliases.erase(aliases.begin() + selected);
    m_view.SetAliases(aliases);
}

void CCashDrawer::OnAliasRename() {
    auto aliases = m_view.Aliases();
    const int selected = m_view.SelectedAlias();
    if (selected < 0 || selected >= static_cast<int>(aliases.size())) return;
    const auto newName = m_view.AskNewName(aliases[selected]);
    if (!newName || RefuseName(*newName, kAliases)) return;
    aliases[selected] = *newName;
    m_view.SetAliases(aliases);
    m_view.SelectAlias(selected);
}

void CCashDrawer::OnOk() {
    const auto pulse = ParseInteger(m_view.PulseText());
    if (!pulse) {
        setup::ShowMessage(u"Please enter an integer.", setup::MB_OK | setup::MB_ICONWARNING);
        m_view.FocusControl(kPulse);
        return;
    }
    if (*pulse < kMinPulse || *pulse > kMaxPulse) {
        setup::ShowMessage(u"Please enter an integer between " + common::FormatDecimal(kMinPulse) + u" and " +
                               common::FormatDecimal(kMaxPulse) + u".",
                           setup::MB_OK | setup::MB_ICONWARNING);
        m_view.FocusControl(kPulse);
        return;
    }
    const std::u16string name = m_view.DeviceName();
    if (RefuseName(name, kName)) return;
    const std::vector<std::u16string> aliases = m_view.Aliases();
    for (const auto& alias : aliases)
        if (RefuseName(alias, kAliases)) return;

    CCashDrawerSetting entry;
    entry.name = name;
    entry.pulseOnTime = static_cast<int>(*pulse);
    entry.pinLowMeaning = m_view.PinIndex();
    const int printer = m_view.SelectedPrinter();
    entry.printer = printer >= 0 && printer < static_cast<int>(m_printers.size()) ? m_printers[printer] : u"";
    entry.aliases = aliases;

    if (auto problem = StoreDrawerEntry(entry, m_setting.name)) {
        setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONERROR);
        return;
    }
    m_deviceName = name;
    m_view.EndDialog(true);
}

}  // namespace editors
