// One printer entry in memory: read from and written to the configuration store, with its aliases and the
// virtual port record of its interface.
#include "editors/PrinterSetting.h"

#include "common/config/DeviceEntry.h"
#include "common/ports/PortsManager.h"
#include "editors/EntryName.h"

namespace editors {

using common::DeviceClass;

// Assigning a fresh object brings back the member initializers of the class, so a new field needs
// no line here. Name and aliases are emptied as well.
void CPrinterSetting::Reset() { *this = CPrinterSetting{}; }

namespace {

// Carries the fields of the entry itself. linkKind, targetPort, ipAddress and ipPort are left out,
// as they belong to the virtual port record, so Save does not write them.
common::PrinterEntry ToEntry(const CPrinterSetting& setting) {
    common::PrinterEntry entry;
    entry.name = setting.name;
    entry.baudRate = setting.baudRate;
    entry.paperPrinterWidth = setting.paperCode;
    entry.interfaceName = setting.interfaceName;
    entry.priority = setting.priority;
    entry.model = setting.model;
    entry.portType = setting.portType;
    entry.flowCtrl = setting.flowControl;
    entry.aliases = setting.aliases;
    return entry;
}

}  // namespace

bool CPrinterSetting::Load(const std::u16string& entryName) {
    name = entryName;
    // Filled with the present fields first, so that a value the store lacks keeps what the object
    // held, such as the default 115200 baud.
    common::PrinterEntry entry = ToEntry(*this);
    // On failure the name has already been replaced, while the other fields are unchanged.
    if (!common::LoadPrinterEntry(entryName, entry)) return false;
    baudRate = entry.baudRate;
    paperCode = entry.paperPrinterWidth;
    interfaceName = entry.interfaceName;
    priority = entry.priority;
    model = entry.model;
    portType = entry.portType;
    flowControl = entry.flowCtrl;
    aliases = entry.aliases;

    // Serial entries use their port directly and have no link to look up. The test relies on
    // parallel, USB and Ethernet being numbered 1 to 3 in a row.
    if (portType >= kPortParallel && portType <= kPortEthernet) {
        common::CPortsManager port;
        int flag = 0;
        if (port.LoadConfig(interfaceName)) {
            if (port.IsEthernetLink()) {
                linkKind = kPortEthernet;
                platform::DWORD tcpPort = 0;
                // The address goes straight into the field; the port passes through a DWORD
                // because ipPort is an int.
                port.GetEthernetAddress(ipAddress, tcpPort);
                ipPort = static_cast<int>(tcpPort);
            } else if (port.IsParallelLink()) {
                linkKind = kPortParallel;
                targetPort = port.GetTargetPort();
            } else if (port.IsUsbLink()) {
                linkKind = kPortUsb;
            }
            flag = port.GetModelFlag() ? 1 : 0;
        }
        // The port driver serves the model its record names; the entry follows it.
        if (flag != model) {
            model = flag;
            Save();
        }
    }
    return true;
}

bool CPrinterSetting::Save() const {
    // The name and the aliases are all checked before the store is touched, so one bad alias
    // leaves the stored entry as it was.
    if (EntryNameProblem(name)) return false;
    for (const auto& alias : aliases)
        if (EntryNameProblem(alias)) return false;
    return common::SavePrinterEntry(ToEntry(*this));
}

bool CPrinterSetting::RemoveEntry(const std::u16string& entryName) {
    return common::RemoveEntry(DeviceClass::kPOSPrinter, entryName);
}

std::vector<std::u16string> CPrinterSetting::ListEntries() { return common::ListEntries(DeviceClass::kPOSPrinter); }

std::vector<std::u16string> CPrinterSetting::ReadAliases(const std::u16string& entryName) {
    return common::ReadAliases(DeviceClass::kPOSPrinter, entryName);
}

bool CPrinterSetting::RemoveAliases(const std::u16string& entryName) {
    return common::RemoveAliases(DeviceClass::kPOSPrinter, entryName);
}

std::u16string CPrinterSetting::PaperText(int paperCode) {
    // Searches by code, not by position: code 1 gives "76/72", the third row.
    for (const auto& choice : kPaperChoices)
        if (choice.code == paperCode) return choice.text;
    return kPaperChoices[0].text;
}

std::u16string CPrinterSetting::PriorityText(int priority) {
    if (priority == 0) return u"Speed";
    if (priority == 1) return u"Quality";
    return {};
}

std::u16string CPrinterSetting::ModelText(int model) {
    return common::ModelName(model);
}

}  // namespace editors
