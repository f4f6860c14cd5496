// The printer models as the setup program and the tools know them.
#include "common/models/ModelCatalog.h"

#include "platform/Text.h"

namespace common {
namespace {

// Keeps one static table of printer models and answers lookups on it by number, by name and as a
// joined list. The lookups all walk the table returned by Rows(), so a new row reaches them
// without further changes. Port type names come from a separate switch, which needs its own case
// for a new port type.
constexpr std::u16string_view kEnglishTestText =
    u"If you can see this text it means the OPOS driver has been installed properly.\n";
constexpr std::u16string_view kTwoLanguageTestText =
    u"If you can see this text it means the OPOS driver has been installed properly.\n"
    u"如果您看到此打印的字符串，就说明OPOS 驱动已被成功安装了。\n";
constexpr long kUtf8CharacterSet = 65001;

const std::vector<ModelRow>& Rows() {
    // Built on the first call and constant afterwards, so the spans and row pointers handed out
    // stay valid while the program runs.
    static const std::vector<ModelRow> rows = {
        {.model = 0,
         .name = u"KT5500",
         .portTypes = {kPortSerial, kPortParallel, kPortUsb, kPortEthernet},
         .defaultPaperCode = 5,
         .paperSetting = true,
         .boardFamily = BoardFamilyKind::kOrlena,
         .testText = kEnglishTestText,
         .testCharacterSet = 0},
        // No parallel port; the paper width is the printer's own.
        {.model = 1,
         .name = u"VX6300TH",
         .portTypes = {kPortSerial, kPortUsb, kPortEthernet},
         .defaultPaperCode = 5,
         .paperSetting = false,
         .boardFamily = BoardFamilyKind::kTamsin,
         .testText = kTwoLanguageTestText,
         .testCharacterSet = kUtf8CharacterSet},
    };
    return rows;
}

}  // namespace

std::u16string_view PortTypeName(int portType) {
    switch (portType) {
        case kPortSerial:
            return u"Serial";
        case kPortParallel:
            return u"Parallel";
        case kPortUsb:
            return u"USB";
        case kPortEthernet:
            return u"Ethernet";
        default:
            // The empty view has a null data pointer, so callers must test its size and not treat
            // data() as a C string.
            return {};
    }
}

std::span<const ModelRow> ModelCatalog() {
    return Rows();
}

const ModelRow* FindModel(int model) {
    // Compares the model field instead of using the number as an index, so negative or too large
    // numbers simply find nothing.
    for (const ModelRow& row : Rows())
        if (row.model == model) return &row;
    return nullptr;
}

int ModelFromName(std::u16string_view name) {
    for (const ModelRow& row : Rows())
        if (platform::EqualsNoCase(row.name, name)) return row.model;
    // No row has the number -1, so passing this result on to FindModel gives nullptr and to
    // ModelName an empty text.
    return -1;
}

std::u16string ModelName(int model) {
    const ModelRow* row = FindModel(model);
    return row != nullptr ? std::u16string(row->name) : std::u16string();
}

std::u16string ModelNames(std::u16string_view separator) {
    std::u16string names;
    for (const ModelRow& row : Rows()) {
        // Works as a test for the first row because row names are not empty.
        if (!names.empty()) names += separator;
        names += row.name;
    }
    return names;
}

}  // namespace common
