// The printer properties dialog: one printer entry's name, model, paper, priority, port and aliases.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editors/EntryRules.h"
#include "editors/NamingDialogs.h"
#include "editors/PrinterSetting.h"
#include "platform/SerialDevice.h"
#include "shell/LabelledDialog.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

namespace printer_ids {
inline constexpr int kDialog = 11000;
inline constexpr int kPropertiesGroup = 11013;
inline constexpr int kNameLabel = 11001;
inline constexpr int kName = 1010;
inline constexpr int kModelLabel = 11007;
inline constexpr int kModel = 1021;
inline constexpr int kPaperLabel = 11005;
inline constexpr int kPaper = 1006;
inline constexpr int kPriorityLabel = 11006;
inline constexpr int kPriority = 1007;
inline constexpr int kPortGroup = 11015;
inline constexpr int kPortTypeLabel = 11016;
inline constexpr int kPortType = 1060;
inline constexpr int kPortNameLabel = 11003;
inline constexpr int kPortName = 1012;
inline constexpr int kBaudLabel = 11004;
inline constexpr int kBaud = 1005;
inline constexpr int kFlowLabel = 11020;
inline constexpr int kFlow = 1077;
inline constexpr int kIpAddressLabel = 11017;
inline constexpr int kIpAddress = 1061;
inline constexpr int kIpPortLabel = 11018;
inline constexpr int kIpPort = 1063;
inline constexpr int kAdvanced = 11019;
inline constexpr int kVirtualLabel = 11021;
inline constexpr int kVirtual = 1079;
inline constexpr int kLdnGroup = 11014;
inline constexpr int kAliases = 1045;
inline constexpr int kAliasNew = 11008;
inline constexpr int kAliasRemove = 11009;
inline constexpr int kAliasRename = 11012;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace printer_ids

/// The model choices, in "Model" order (common/models).
std::vector<std::u16string> ModelChoices();
/// The English texts of the fixed choices, in order (the dialog shows the language table's texts).
inline constexpr const char16_t* kPriorityChoices[] = {u"High Speed", u"High Quality"};
inline constexpr const char16_t* kFlowChoices[] = {u"None", u"RTS/CTS", u"DTR/DSR"};
/// The baud rate choices: every speed the serial port can be set to.
inline constexpr const auto& kBaudChoices = platform::kSerialBaudRates;
inline constexpr int kDefaultIpPort = 9100;

/// The controls of each port type's group (shown only for that port type); the others are always shown.
std::vector<int> PortGroupControls(int portType);
/// Every control of the four groups.
std::vector<int> AllPortGroupControls();

/// Where the dialog's port lists come from; each answers port names ("COM5", without the ':').
struct PortSource {
    std::function<std::vector<std::u16string>()> serial;        ///< the machine's own serial ports
    std::function<std::vector<std::u16string>()> parallel;      ///< its parallel ports
    std::function<std::vector<std::u16string>()> virtualPorts;  ///< ports of the virtual serial port driver
    std::function<std::vector<std::u16string>()> usbPrinter;    ///< serial ports of the USB printer device
    /// What a port is, shown after its name ("/dev/ttyUSB0, USB serial adapter"); may be empty, and may
    /// answer empty text for a port it does not know.
    std::function<std::u16string(const std::u16string& port)> describe;
};

/// A port as the lists show it: its name, then what describe says of it ("COM3 — /dev/ttyUSB0, USB serial
/// adapter"); the name alone when describe says nothing.
std::u16string PortDisplay(const std::u16string& port, const PortSource& source);
/// The port name of a list text: the part before " — ", or the whole (typed) text.
std::u16string PortFromDisplay(const std::u16string& text);
/// The machine's ports, from its device list.
PortSource MachinePorts();

/// What the Ethernet settings dialog yields on OK.
struct EthernetChoice {
    std::u16string ipAddress;
    int tcpPort = 0;
};

/// The dialog as the presenter sees it. Changes the presenter makes are not reported back as edits. Combo
/// box indexes are -1 for no selection.
class IPrinterView : public IAliasListView {
public:
    virtual void SetDeviceName(const std::u16string& name) = 0;
    virtual std::u16string DeviceName() const = 0;
    virtual void SetModelIndex(int index) = 0;  ///< the choices are ModelChoices()
    virtual int ModelIndex() const = 0;
    virtual void SetPaperIndex(int index) = 0;  ///< the choices are the paper table's texts
    virtual int PaperIndex() const = 0;
    /// The texts of the priority and flow control choices, in order (before their indexes are set).
    virtual void SetPriorityChoices(const std::vector<std::u16string>& choices) = 0;
    virtual void SetFlowChoices(const std::vector<std::u16string>& choices) = 0;
    virtual void SetPriorityIndex(int index) = 0;
    virtual int PriorityIndex() const = 0;
    virtual void SetPortTypeChoices(const std::vector<std::u16string>& choices) = 0;
    virtual void SetPortTypeIndex(int index) = 0;
    virtual int PortTypeIndex() const = 0;
    /// "Port Name:", "Use Virtual:" (in the order given) and the baud rate are combo boxes whose text can
    /// also be typed, for a port the device list does not show; an index of -1 empties the text. The port
    /// lists show PortDisplay texts.
    virtual void SetPortNames(const std::vector<std::u16string>& names) = 0;
    virtual void SetPortNameIndex(int index) = 0;
    virtual void SetPortNameText(const std::u16string& text) = 0;  ///< as if typed
    virtual std::u16string PortNameText() const = 0;
    virtual void SetVirtualPorts(const std::vector<std::u16string>& names) = 0;
    virtual void SetVirtualPortIndex(int index) = 0;
    virtual void SetVirtualPortText(const std::u16string& text) = 0;  ///< as if typed
    virtual std::u16string VirtualPortText() const = 0;
    virtual void SetBaudIndex(int index) = 0;     ///< the choices are kBaudChoices; -1 empties the text
    virtual void SetBaudText(const std::u16string& text) = 0;  ///< as if typed
    virtual std::u16string BaudText() const = 0;  ///< chosen or typed
    virtual void SetFlowIndex(int index) = 0;
    virtual int FlowIndex() const = 0;
    virtual void SetIpAddress(const std::u16string& text) = 0;
    virtual std::u16string IpAddress() const = 0;
    virtual void SetIpPortText(const std::u16string& text) = 0;
    virtual std::u16string IpPortText() const = 0;
    virtual void ShowControl(int id, bool shown) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    /// The Ethernet settings dialog for a model; nullopt on Cancel.
    virtual std::optional<EthernetChoice> AskEthernet(int model) = 0;
    virtual void EndDialog(bool ok) = 0;
    virtual setup::ILabelledDialog& Labels() = 0;
};

class CPrinter {
public:
    /// setting: Reset for New, loaded for Properties, loaded with an emptied name for Copy. portsInUse: the
    /// interface of every row of the page; ownRow: the entry's row, -1 for New and Copy.
    CPrinter(IPrinterView& view, const setup::CLanguageTable& texts, CPrinterSetting setting,
             std::vector<std::u16string> portsInUse, int ownRow, PortSource ports = MachinePorts());

    void OnInitDialog();
    void OnNameEdited() { m_nameEdited = true; }
    void OnModelChanged();
    void OnPortTypeChanged();
    void OnAliasNew();
    void OnAliasRemove();
    void OnAliasRename();
    void OnAdvanced();
    /// Checks the name and the port, asks before taking another entry's port, stores the entry (and the
    /// virtual port record) and closes with OK; else focuses the field at fault and stays open.
    void OnOk();
    void OnCancel() { m_view.EndDialog(false); }

    /// The device name stored by OK.
    const std::u16string& DeviceName() const { return m_deviceName; }

private:
    void FillPortTypes(int model);
    void ShowPortGroup(int portType);
    int Model() const;

    IPrinterView& m_view;
    const setup::CLanguageTable& m_texts;
    CPrinterSetting m_setting;
    std::vector<std::u16string> m_portsInUse;
    int m_ownRow;
    PortSource m_ports;
    bool m_nameEdited = false;
    std::u16string m_deviceName = FirstPrinterName(0);
    /// The port of "Port Name:" or "Use Virtual:" (chosen or typed), without what the list adds to its name.
    std::u16string PortNameChosen() const { return PortFromDisplay(m_view.PortNameText()); }
    std::u16string VirtualPortChosen() const { return PortFromDisplay(m_view.VirtualPortText()); }
    std::u16string Text(int id) const;

    std::vector<std::u16string> m_portNames;     ///< "Port Name:" entries
    std::vector<std::u16string> m_virtualPorts;  ///< "Use Virtual:" entries, sorted
};

}  // namespace editors
