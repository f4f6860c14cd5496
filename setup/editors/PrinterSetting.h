// One printer entry of the configuration store in memory, as the setup program edits it.
#pragma once

#include <string>
#include <vector>

#include "common/models/ModelCatalog.h"

namespace editors {

/// Port types of a printer entry ("PortType") and link kinds of its virtual port.
using common::kPortEthernet;
using common::kPortParallel;
using common::kPortSerial;
using common::kPortUsb;

class CPrinterSetting {
public:
    CPrinterSetting() = default;

    /// The setup program's defaults, name empty.
    void Reset();
    /// Reads the entry `name`: values that exist replace the fields, the aliases are rebuilt and, for port
    /// types 1 to 3, the link fields come from the interface's virtual port record. When that record's model
    /// flag differs from "Model", the flag becomes the model and the entry is saved at once. False when the
    /// entry cannot be opened.
    bool Load(const std::u16string& name);
    /// Writes the entry and replaces its aliases by the alias list, as one change. False (nothing written)
    /// when the store refuses, or when the name or an alias is not a storable name (EntryNameProblem).
    bool Save() const;

    /// Deletes the aliases that lead to `name` and then the entry; false when nothing was deleted.
    static bool RemoveEntry(const std::u16string& name);
    /// The printer entries of this service object, in the store's order.
    static std::vector<std::u16string> ListEntries();
    static std::vector<std::u16string> ReadAliases(const std::u16string& name);
    static bool RemoveAliases(const std::u16string& name);

    /// List texts of the code tables: paper ("58/48" for an unknown code), priority, model (empty text for
    /// an unknown one).
    static std::u16string PaperText(int paperCode);
    static std::u16string PriorityText(int priority);
    static std::u16string ModelText(int model);

    /// The port type shown and chosen: the link kind unless the port type is serial.
    int EffectivePortType() const { return portType == kPortSerial ? kPortSerial : linkKind; }

    std::u16string name;
    int baudRate = 115200;
    int paperCode = common::ModelCatalog().front().defaultPaperCode;
    std::u16string interfaceName = u"COM1";
    int priority = 0;
    int model = common::ModelCatalog().front().model;
    std::vector<std::u16string> aliases;
    int portType = kPortSerial;
    std::u16string targetPort;  ///< parallel target port, from the virtual port record
    std::u16string ipAddress;   ///< network printer address, from the virtual port record
    int ipPort = 0;
    int flowControl = 1;
    int linkKind = 0;  ///< 0 none, 1 parallel, 2 USB, 3 Ethernet, as the virtual port record says
};

/// The paper table: combo box index, text and stored code.
struct PaperChoice {
    const char16_t* text;
    int code;
};
inline constexpr PaperChoice kPaperChoices[] = {
    {u"58/48", 0},  {u"76/64", 7},   {u"76/72", 1},   {u"80/64", 8},   {u"80/72", 2},
    {u"80/76", 3},  {u"82.5/64", 9}, {u"82.5/72", 4}, {u"82.5/76", 5}, {u"82.5/80", 6},
};

}  // namespace editors
