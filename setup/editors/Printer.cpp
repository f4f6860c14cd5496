// The printer properties dialog's behaviour.
#include "editors/Printer.h"

#include <algorithm>

#include "common/config/DecimalText.h"
#include "common/models/ModelCatalog.h"
#include "common/ports/PortLists.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "shell/TextIds.h"

namespace editors {

using namespace printer_ids;

namespace {

/// Port names without the ':' the device list gives them.
std::vector<std::u16string> Clean(std::vector<std::u16string> names) {
    // remove shifts the kept characters forward and returns the new end, and erase then cuts off
    // the leftover tail. Both are needed. Each colon goes, wherever it stands, so "COM5:" becomes
    // "COM5".
    for (auto& name : names) name.erase(std::remove(name.begin(), name.end(), u':'), name.end());
    return names;
}

using ListFunction = int (*)(std::vector<std::u16string>&, std::vector<std::u16string>&);

// The wrapper keeps just the function pointer and runs the listing anew on each call, so a port
// plugged in while the dialog is open can appear the next time a port group is shown. The
// descriptions are dropped here; PortDisplay asks for them port by port.
std::function<std::vector<std::u16string>()> FromDeviceList(ListFunction list) {
    return [list] {
        std::vector<std::u16string> names, descriptions;
        list(names, descriptions);
        return Clean(std::move(names));
    };
}

// Folds the ASCII letters A to Z and leaves other characters as they are.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Orders character by character, digits included, so "COM10" sorts before "COM2". Names that
// differ just in ASCII letter case count as equal, which leaves their order to the stable sort in
// ShowPortGroup.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Lower(x) < Lower(y); });
}

/// The combo box's whole-text search: the first entry equal to text without regard to letter case.
int FindExact(const std::vector<std::u16string>& entries, const std::u16string& text) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (platform::EqualsNoCase(entries[i], text)) return static_cast<int>(i);
    // -1 is also the view's index for no selection, so a result can be passed straight to a
    // Set...Index call.
    return -1;
}

// A PortSource may leave a list unset, and calling an empty std::function would throw, so an unset
// one counts as having no ports. Cleaning here also covers sources that did not come from
// FromDeviceList.
std::vector<std::u16string> Call(const std::function<std::vector<std::u16string>()>& list) {
    return list ? Clean(list()) : std::vector<std::u16string>{};
}

}  // namespace

// Groups overlap: the port name controls serve serial and parallel, the virtual port controls
// serve the three other types than serial. An unknown type gets an empty group.
std::vector<int> PortGroupControls(int portType) {
    switch (portType) {
        case kPortSerial:
            return {kPortNameLabel, kPortName, kBaudLabel, kBaud, kFlowLabel, kFlow};
        case kPortParallel:
            return {kPortNameLabel, kPortName, kVirtualLabel, kVirtual};
        case kPortUsb:
            return {kVirtualLabel, kVirtual};
        case kPortEthernet:
            return {kIpAddressLabel, kIpAddress, kIpPort, kIpPortLabel, kAdvanced, kVirtualLabel, kVirtual};
        default:
            return {};
    }
}

// Must contain each id that PortGroupControls can return. ShowPortGroup hides this list first, so
// an id left out here would stay visible after a switch to another port type.
std::vector<int> AllPortGroupControls() {
    return {kPortNameLabel, kPortName, kBaudLabel,   kBaud,     kFlowLabel,    kFlow,   kIpAddressLabel,
            kIpAddress,     kIpPort,   kIpPortLabel, kAdvanced, kVirtualLabel, kVirtual};
}

PortSource MachinePorts() {
    return PortSource{FromDeviceList(common::ListPlainSerialPorts), FromDeviceList(common::ListParallelPorts),
                      FromDeviceList(common::ListVirtualSerialPorts), FromDeviceList(common::ListUsbPrinterPorts),
                      [](const std::u16string& port) { return common::DescribePort(port); }};
}

namespace {
constexpr std::u16string_view kDisplaySeparator = u" \u2014 ";
}  // namespace

std::u16string PortDisplay(const std::u16string& port, const PortSource& source) {
    const std::u16string what = source.describe ? source.describe(port) : std::u16string();
    return what.empty() ? port : port + std::u16string(kDisplaySeparator) + what;
}

std::u16string PortFromDisplay(const std::u16string& text) {
    // Cutting at the first separator undoes PortDisplay even when the description holds the
    // separator itself. It relies on port names not containing it.
    const std::size_t at = text.find(kDisplaySeparator);
    return at == std::u16string::npos ? text : text.substr(0, at);
}

std::u16string CPrinter::Text(int id) const { return m_texts.TextOr(id); }

CPrinter::CPrinter(IPrinterView& view, const setup::CLanguageTable& texts, CPrinterSetting setting,
                   std::vector<std::u16string> portsInUse, int ownRow, PortSource ports)
    : m_view(view),
      m_texts(texts),
      m_setting(std::move(setting)),
      m_portsInUse(std::move(portsInUse)),
      m_ownRow(ownRow),
      m_ports(std::move(ports)) {}

std::vector<std::u16string> ModelChoices() {
    std::vector<std::u16string> choices;
    for (const common::ModelRow& row : common::ModelCatalog()) choices.emplace_back(row.name);
    return choices;
}

namespace {

// A model the catalogue does not know keeps its paper field enabled; a known one must offer the
// setting.
bool HasPaperSetting(int model) {
    const common::ModelRow* row = common::FindModel(model);
    return row == nullptr || row->paperSetting;
}

}  // namespace

// The list index is used directly as the model number, so ModelChoices has to stay in model number
// order. With no selection (-1) the model the dialog was opened with stands in, which keeps the
// callers working with a number in either case.
int CPrinter::Model() const {
    const int model = m_view.ModelIndex();
    return common::FindModel(model) != nullptr ? model : m_setting.model;
}

// The position in this list is the index that PortTypeFromChoice later turns back into a port
// type. The texts are found by adding the port type to kPortTypeSerial, so those text ids must be
// consecutive and in port type order. An unknown model empties the list.
void CPrinter::FillPortTypes(int model) {
    std::vector<std::u16string> choices;
    if (const common::ModelRow* row = common::FindModel(model))
        for (int portType : row->portTypes) choices.push_back(Text(setup::text_ids::kPortTypeSerial + portType));
    m_view.SetPortTypeChoices(choices);
}

void CPrinter::OnInitDialog() {
    using namespace setup::text_ids;
    const CPrinterSetting& entry = m_setting;
    m_view.SetPriorityChoices({Text(kPriorityHighSpeed), Text(kPriorityHighSpeed + 1)});
    m_view.SetFlowChoices({Text(kFlowNone), Text(kFlowNone + 1), Text(kFlowNone + 2)});
    // The aliases shown are read from the store under the entry's name, not taken from m_setting.
    // New and Copy arrive with an empty name and so start without aliases.
    m_view.SetAliases(entry.name.empty() ? std::vector<std::u16string>{}
                                         : CPrinterSetting::ReadAliases(entry.name));

    int baud = -1;
    for (std::size_t i = 0; i < std::size(kBaudChoices); ++i)
        if (static_cast<int>(kBaudChoices[i]) == entry.baudRate) baud = static_cast<int>(i);
    m_view.SetBaudIndex(baud);
    // A speed the list does not hold is shown as it is stored, so that OK keeps it (or says why not).
    if (baud < 0 && entry.baudRate > 0) m_view.SetBaudText(common::FormatDecimal(entry.baudRate));
    // A stored value outside 0 to 2 is shown as no selection. OnOk then writes the stored value
    // back instead of turning it into a valid one unasked.
    m_view.SetFlowIndex(entry.flowControl >= 0 && entry.flowControl < 3 ? entry.flowControl : -1);
    // The stored code is not the list index: code 7 is found at index 1. A code missing from the
    // table leaves -1, and OnOk then keeps the stored code.
    int paper = -1;
    for (std::size_t i = 0; i < std::size(kPaperChoices); ++i)
        if (kPaperChoices[i].code == entry.paperCode) paper = static_cast<int>(i);
    m_view.SetPaperIndex(paper);
    m_view.SetPriorityIndex(entry.priority == 0 || entry.priority == 1 ? entry.priority : -1);
    // The choices have to be in place before SetPortTypeIndex selects one of them below.
    FillPortTypes(entry.model);
    m_view.SetModelIndex(common::FindModel(entry.model) != nullptr ? entry.model : -1);
    m_deviceName = entry.name.empty() ? FirstPrinterName(entry.model) : entry.name;
    m_view.SetDeviceName(m_deviceName);
    m_view.EnableControl(kPaper, HasPaperSetting(entry.model));

    // A network printer shows the address its port record names; a new one starts blank, port 9100.
    const bool ethernet =
        entry.portType != kPortSerial && entry.linkKind == kPortEthernet && !entry.interfaceName.empty();
    // An address that does not parse is shown blank, while the stored TCP port is still shown.
    const auto fields = ethernet ? ParseIpAddress(entry.ipAddress) : std::nullopt;
    m_view.SetIpAddress(fields ? FormatIpAddress(*fields) : u"");
    m_view.SetIpPortText(common::FormatDecimal(ethernet ? entry.ipPort : kDefaultIpPort));

    // The group shown is the one of the port type choice, so that a port type the model does not offer (a
    // parallel entry whose port record made it a VX6300TH) shows the serial group its choice says.
    const int choice = ChoiceFromPortType(entry.model, entry.EffectivePortType());
    const int effective = PortTypeFromChoice(entry.model, choice);
    m_view.SetPortTypeIndex(choice);
    // Must run before the port searches below: it fills m_portNames and m_virtualPorts, and it
    // selects the first entry of each list, which the stored ports then replace.
    ShowPortGroup(effective);
    const std::u16string portText = effective == kPortSerial     ? entry.interfaceName
                                    : effective == kPortParallel ? entry.targetPort
                                                                 : u"";
    // The search runs over the plain names, which have the same order as the display texts in the
    // combo box, so the index found fits both.
    const int portIndex = portText.empty() ? -1 : FindExact(m_portNames, portText);
    m_view.SetPortNameIndex(portIndex);
    // A port the device list does not show (typed: /dev/ttyUSB0, COM9) is shown as stored rather than none;
    // a new entry's default port that the machine lacks is no choice of the installer's, and shows none.
    const bool defaultPort = entry.name.empty() && entry.interfaceName == CPrinterSetting{}.interfaceName;
    if (portIndex < 0 && !portText.empty() && !defaultPort) m_view.SetPortNameText(portText);
    // A driver port the device list does not show keeps its name (typed), rather than the first port of the
    // list, which OK would otherwise take silently.
    const int virtualPort = FindExact(m_virtualPorts, entry.interfaceName);
    if (virtualPort >= 0)
        m_view.SetVirtualPortIndex(virtualPort);
    else if (effective != kPortSerial && !entry.interfaceName.empty())
        m_view.SetVirtualPortText(entry.interfaceName);

    m_texts.ApplyToDialog(m_view.Labels());
}

void CPrinter::ShowPortGroup(int portType) {
    // Hiding everything first and then showing one group works from whichever group was visible
    // before, and handles the controls that groups share.
    for (int id : AllPortGroupControls()) m_view.ShowControl(id, false);
    for (int id : PortGroupControls(portType)) m_view.ShowControl(id, true);

    m_virtualPorts.clear();
    if (portType == kPortUsb) m_virtualPorts = Call(m_ports.usbPrinter);
    // The driver's ports are offered for USB too, in one list with the USB printer ports.
    if (portType != kPortSerial) {
        auto driverPorts = Call(m_ports.virtualPorts);
        m_virtualPorts.insert(m_virtualPorts.end(), driverPorts.begin(), driverPorts.end());
    }
    // Sorting must come before the display texts are built, so that m_virtualPorts and the combo
    // box keep the same indexes. Among names that compare equal, a USB printer port stays ahead of
    // a driver port.
    std::stable_sort(m_virtualPorts.begin(), m_virtualPorts.end(), LessNoCase);  // a sorted combo box
    std::vector<std::u16string> shown;
    for (const auto& port : m_virtualPorts) shown.push_back(PortDisplay(port, m_ports));
    m_view.SetVirtualPorts(shown);
    // Preselects the first port, or nothing when the list is empty. OnInitDialog puts the stored
    // port over this; after a change of port type the preselection stands.
    m_view.SetVirtualPortIndex(m_virtualPorts.empty() ? -1 : 0);

    m_portNames.clear();
    if (portType == kPortSerial) m_portNames = Call(m_ports.serial);
    if (portType == kPortParallel) m_portNames = Call(m_ports.parallel);
    shown.clear();
    for (const auto& port : m_portNames) shown.push_back(PortDisplay(port, m_ports));
    m_view.SetPortNames(shown);
    m_view.SetPortNameIndex(m_portNames.empty() ? -1 : 0);
}

void CPrinter::OnModelChanged() {
    const int model = Model();
    m_view.EnableControl(kPaper, HasPaperSetting(model));
    // A name is suggested just for New and Copy, and no longer once the user has edited the field,
    // so typed text is not overwritten.
    if (!m_nameEdited && m_ownRow == -1) m_view.SetDeviceName(FirstPrinterName(model));
    FillPortTypes(model);
    m_view.SetPortTypeIndex(0);
    // Called directly because the view does not report changes made by the presenter. Without it
    // the controls of the former port type would stay on screen.
    OnPortTypeChanged();
}

void CPrinter::OnPortTypeChanged() {
    // The index alone does not name a port type, since each model has its own list of them; the
    // model is needed to translate it.
    ShowPortGroup(PortTypeFromChoice(Model(), m_view.PortTypeIndex()));
}

void CPrinter::OnAliasNew() {
    AliasNew(m_view, m_view.DeviceName(), kName, kAliases);
}

void CPrinter::OnAliasRemove() {
    AliasRemove(m_view);
}

void CPrinter::OnAliasRename() {
    AliasRename(m_view, kAliases);
}

void CPrinter::OnAdvanced() {
    const auto choice = m_view.AskEthernet(Model());
    // Cancel or an empty address leaves both the address and the port field as they were.
    if (!choice || choice->ipAddress.empty()) return;
    m_view.SetIpAddress(choice->ipAddress);
    m_view.SetIpPortText(common::FormatDecimal(choice->tcpPort));
}

void CPrinter::OnOk() {
    // The checks run from the name through the port to the aliases, and each failure returns with
    // the dialog open. Nothing is stored before StorePrinterEntry at the end.
    const std::u16string name = m_view.DeviceName();
    if (name.empty()) {
        m_view.FocusControl(kName);
        return;
    }
    if (RefuseName(m_view, name, kName)) return;

    const int model = Model();
    const int portType = PortTypeFromChoice(model, m_view.PortTypeIndex());
    std::optional<std::array<int, 4>> ip;
    long long ipPort = 0;
    const std::u16string baudText = m_view.BaudText();
    const std::optional<long long> baudNumber = ParseInteger(baudText);
    // The range is checked before the cast, because a DWORD holds 32 bits: 4294976896 would wrap
    // to 9600 and pass as a supported speed.
    const bool baudSupported = baudNumber && *baudNumber > 0 && *baudNumber <= 0xFFFFFFFFLL &&
                               platform::IsSerialBaudRate(static_cast<platform::DWORD>(*baudNumber));
    // 0 marks a missing or unsupported speed. That is refused for a serial port; for the other
    // types it is stored as it is.
    const int baud = baudSupported ? static_cast<int>(*baudNumber) : 0;
    switch (portType) {
        case kPortUsb:
            if (VirtualPortChosen().empty()) return m_view.FocusControl(kVirtual);
            break;
        case kPortEthernet: {
            ip = ParseIpAddress(m_view.IpAddress());
            if (!ip || *ip == std::array<int, 4>{0, 0, 0, 0}) return m_view.FocusControl(kIpAddress);
            const auto number = ParseInteger(m_view.IpPortText());
            if (!number || *number < 1 || *number > 65535) {
                setup::ShowMessage(Text(setup::text_ids::kEnterIpPort), setup::MB_OK | setup::MB_ICONWARNING);
                return m_view.FocusControl(kIpPort);
            }
            ipPort = *number;
            break;
        }
        default:
            if (PortNameChosen().empty()) return m_view.FocusControl(kPortName);
            // A serial entry needs a speed the port can be set to; a typed one it cannot take is refused
            // with the speeds it can.
            if (portType == kPortSerial && baud == 0) {
                // An empty field just gets the focus. The message is kept for typed text, which it
                // quotes beside the supported speeds, joined by single spaces.
                if (!baudText.empty()) {
                    std::u16string speeds;
                    for (platform::DWORD rate : kBaudChoices)
                        speeds += (speeds.empty() ? u"" : u" ") + common::FormatDecimal(static_cast<int>(rate));
                    setup::ShowMessage(setup::FormatText(Text(setup::text_ids::kUnsupportedSpeed), {baudText, speeds}),
                                       setup::MB_OK | setup::MB_ICONWARNING);
                }
                return m_view.FocusControl(kBaud);
            }
    }
    // The interface of a serial entry is the port itself. The other types are reached through a
    // driver port, and a parallel entry keeps its physical port separately in targetPort.
    const std::u16string port = portType == kPortSerial ? PortNameChosen() : VirtualPortChosen();

    // The entry's own row is passed along so that keeping its present port need not count as a
    // conflict. An answer other than Yes returns to the open dialog.
    if (!port.empty() && FindPortUser(m_portsInUse, m_ownRow, port) >= 0 &&
        setup::ShowMessage(OccupiedPortQuestion(m_texts, port), setup::MB_YESNO | setup::MB_ICONQUESTION,
                           Text(setup::text_ids::kQuestionCaption)) != setup::IDYES)
        return;

    // Starts from the defaults, not from m_setting, so a field not assigned below takes its
    // default: an entry changed from Ethernet to serial ends up with an empty address and IP port
    // 0.
    CPrinterSetting entry;
    entry.name = name;
    const int paper = m_view.PaperIndex();
    // Turns the list index into its code, for example index 1 into 7. Without a selection the
    // stored code survives, and priority and flow control follow the same rule.
    entry.paperCode = paper >= 0 && paper < static_cast<int>(std::size(kPaperChoices))
                          ? kPaperChoices[paper].code
                          : m_setting.paperCode;
    entry.baudRate = baud;
    entry.interfaceName = port;
    const int priority = m_view.PriorityIndex();
    entry.priority = priority >= 0 ? priority : m_setting.priority;
    entry.model = model;
    entry.portType = portType;
    const int flow = m_view.FlowIndex();
    entry.flowControl = flow >= 0 ? flow : m_setting.flowControl;
    entry.aliases = m_view.Aliases();
    entry.targetPort = portType == kPortParallel ? PortNameChosen() : u"";
    if (ip) entry.ipAddress = FormatIpAddress(*ip);
    entry.ipPort = static_cast<int>(ipPort);
    for (const auto& alias : entry.aliases)
        if (RefuseName(m_view, alias, kAliases)) return;

    // The second argument is the name the entry was opened under, empty for New and Copy, which
    // may differ from the name now in the field. A returned text is the reason for refusal, and
    // the dialog stays open.
    if (auto problem = StorePrinterEntry(entry, m_setting.name)) {
        setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONERROR);
        return;
    }
    // Set after the store has succeeded, so DeviceName() does not report a name that was refused.
    m_deviceName = name;
    m_view.EndDialog(true);
}

}  // namespace editors
