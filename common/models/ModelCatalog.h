// The printer models as the setup program and the tools know them: name, port types, default paper setting,
// board family of the network interface and what the Test button prints. One row per model; adding a model
// is adding a row.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// Port types of a printer entry ("PortType"), which are also the link kinds of its virtual port.
inline constexpr int kPortSerial = 0;
inline constexpr int kPortParallel = 1;
inline constexpr int kPortUsb = 2;
inline constexpr int kPortEthernet = 3;

/// The name of a port type ("Serial", "Parallel", "USB", "Ethernet"); empty for another number.
std::u16string_view PortTypeName(int portType);

/// The family of the Ethernet interface boards a model uses (they answer different search messages).
enum class BoardFamilyKind { kOrlena, kTamsin };

struct ModelRow {
    int model;                     ///< the device entry's "Model" value
    std::u16string_view name;      ///< "KT5500"; also the first name of a new entry
    std::vector<int> portTypes;    ///< the port types offered, in the order of the dialog's choices
    int defaultPaperCode;          ///< "PaperPrinterWidth" of a new entry
    bool paperSetting;             ///< whether the installer chooses the paper size
    BoardFamilyKind boardFamily;   ///< the boards the Ethernet dialog searches for
    std::u16string_view testText;  ///< what the printer test prints
    long testCharacterSet;         ///< CharacterSet set before the test print; 0 leaves it as it is
};

/// Every model, in "Model" order (row i has model i).
std::span<const ModelRow> ModelCatalog();
/// The row of a model number; nullptr for a number no row has.
const ModelRow* FindModel(int model);
/// The model number of a name, letter case ignored; -1 for a name no row has.
int ModelFromName(std::u16string_view name);
/// The name of a model number; empty for a number no row has.
std::u16string ModelName(int model);
/// The model names joined by `separator` ("KT5500, VX6300TH").
std::u16string ModelNames(std::u16string_view separator);

}  // namespace common
