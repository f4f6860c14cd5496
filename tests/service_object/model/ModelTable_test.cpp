// The printer model table end to end: a third Model added by its row alone prints text, a barcode and a
// bitmap through the whole service object, and every field of a row changes what the service object does.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "PictureFiles.h"
#include "common/config/DeviceEntry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PrinterProperties.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "service_object/translation/BarcodeBuilder.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"
#include "service_object/translation/UnicodeConverter.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Checks that a printer model is described completely by its table row. One test registers a
// made-up row and compares the bytes that reach the simulated printer; another changes one field
// at a time and requires the observed behaviour to differ; the last times a cut. Rows are
// registered through a scoped guard, which must be in place before a printer with that Model is
// opened. Observe turns a row's effects into text without a printer, and ObservePrinter does so
// for effects that show only in real print calls.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
// An empty part counts as found in any data that is not itself empty, so callers have to pass real
// bytes.
bool Contains(const Bytes& data, const Bytes& part) {
    return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}
std::string Hex(const Bytes& bytes) {
    std::ostringstream out;
    // The width applies to one output only and is set again for each byte, and int{b} keeps the
    // stream from writing the byte as a character: 0x0A becomes "0a ".
    for (std::uint8_t b : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int{b} << ' ';
    return out.str();
}

/// A row added for the length of a test.
class CScopedModelRow {
public:
    explicit CScopedModelRow(const CPrinterModelInfo& row) : m_row(row) { EXPECT_TRUE(AddPrinterModel(row)); }
    ~CScopedModelRow() { RemovePrinterModel(m_row); }
    // A copy would remove the same row a second time when it is destroyed.
    CScopedModelRow(const CScopedModelRow&) = delete;
    CScopedModelRow& operator=(const CScopedModelRow&) = delete;

private:
    // A reference and not a copy: the row has to be declared before its guard and outlive it.
    const CPrinterModelInfo& m_row;
};

// ---- A third Model: the VX6300TH's dialect with other bold and code page bytes, a 60 mm paper, and the
// stripe mode of the KT5500 ------------------------------------------------------------------------------

constexpr long kThirdModel = 2;
constexpr std::array<CCodePageCommand, 1> kThirdCodePages = {{{850, {0x1B, 0x52, 0x02}}}};
// Starts from Model 1's dialect, so whatever is not overwritten here behaves as it does there. The
// row below keeps only a pointer to this object, which therefore has static lifetime.
const CCommandDialect kThirdDialect = [] {
    CCommandDialect dialect = *PrinterModelInfo(1).dialect;
    dialect.boldOn = {0x1B, 0x47, 0x01};
    dialect.boldOff = {0x1B, 0x47, 0x00};
    dialect.codePages = kThirdCodePages;
    return dialect;
}();
constexpr std::array<CPaperRow, 1> kThirdPaper = {{{60, {48, 36, 18}, 'P', 24}}};
constexpr std::array<long, 0> kNoRotations = {};
// A copy of Model 1's row with its own Model value. The fields not set here, such as barcode
// alignment, stay as in Model 1, and the barcode check below relies on that.
const CPrinterModelInfo kThirdRow = [] {
    CPrinterModelInfo row = PrinterModelInfo(1);
    row.model = kThirdModel;
    row.dialect = &kThirdDialect;
    row.paperRows = kThirdPaper;
    row.defaultRecLineChars = 36;
    row.characterSetList = u"850";
    row.rotations = kNoRotations;
    row.rasterStripeMode = 0x21;
    return row;
}();

class ModelTableTest : public testing::ModelTest {
protected:
    std::unique_ptr<CCorvellePOSPrinter> ReadyPrinter(long model) {
        common::PrinterEntry entry;
        entry.name = u"Printer";
        entry.model = model;
        entry.paperPrinterWidth = 0;
        entry.flowCtrl = 0;
        entry.baudRate = 115200;
        entry.interfaceName = PrinterPath();
        // The checks in this helper are EXPECTs because an ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(common::SavePrinterEntry(entry));
        auto printer = OpenPrinter();
        EXPECT_EQ(printer->Claim(1000), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Cleared last, so bytes sent while claiming and enabling do not turn up in the first
        // Received of a test.
        m_printer->ClearReceived();
        return printer;
    }

    /// Waits until the printer has had nothing new for a moment and answers what it received (then clears).
    Bytes Received() {
        std::size_t count = 0;
        // Allows up to 2 s for the first byte; after that, 200 ms without a new one ends the wait.
        // If 10 bytes arrive and then 5 more, count goes to 10, then 15, and the wait for a 16th
        // runs out. When nothing arrives at all, the answer is empty after about 2.2 s.
        m_printer->WaitForData(1, 2000ms);
        while (m_printer->WaitForData(count + 1, 200ms)) count = m_printer->DataBytes().size();
        Bytes data = m_printer->DataBytes();
        m_printer->ClearReceived();
        return data;
    }

    std::u16string File16(const char* name) const {
        return platform::Utf8ToUtf16((std::filesystem::path(m_dir) / name).string());
    }
};

TEST_F(ModelTableTest, AThirdModelPrintsTextBarcodeAndBitmapByItsRowAlone) {
    // Declared before the printer, so it is destroyed after it and the row stays registered for as
    // long as the printer lives.
    CScopedModelRow added(kThirdRow);
    auto printer = ReadyPrinter(kThirdModel);
    EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLineWidth), 480);
    EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLineChars), 36);
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_RecLineCharsList), u"48,36,18");
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_CharacterSetList), u"850");

    // Text: the row's bold command, and its code page selection inside the attributes sent after it.
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"\x1b|bCBold\n"), OPOS_SUCCESS);
    const Bytes text = Received();
    // Searched as one piece: the text has to follow the bold command directly, with nothing sent
    // in between.
    EXPECT_TRUE(Contains(text, Concat({{0x1B, 0x47, 0x01}, Bytes{'B', 'o', 'l', 'd', 0x0A}}))) << Hex(text);
    EXPECT_TRUE(Contains(text, {0x1B, 0x47, 0x00})) << Hex(text);
    printer->SetPropertyNumber(PIDXPtr_CharacterSet, 850);
    ASSERT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_TRUE(Contains(Received(), {0x1B, 0x52, 0x02}));

    // A barcode, aligned as the VX6300TH's row does it.
    ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, u"0123456789", PTR_BCS_Code128, 80, 2, PTR_BC_CENTER,
                                    PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    // Compared as a whole, so an extra byte fails as well. 0x50 is the height 80 and the 0x02
    // after 0x77 the width 2 from the call; 0x0A is the count of the 10 digits that follow. The
    // last three bytes set the alignment back, so that later output is not centred.
    EXPECT_EQ(Received(), Concat({{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01},
                                  {0x1D, 0x6B, 0x49, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'},
                                  {0x1B, 0x61, 0x00}}));

    // A bitmap: the paper's 480 dots are 20 blocks of 24 columns, in the row's stripe mode 21.
    const platform::Picture black = testing::MakePicture(100, 24, [](int, int) { return 0u; });
    testing::WriteFileBytes((std::filesystem::path(m_dir) / "black.bmp").string(), testing::MakeBmp(black));
    ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, File16("black.bmp"), PTR_BM_ASIS, PTR_BM_LEFT),
              OPOS_SUCCESS);
    // 0xE0, 0x01 is the column count with the low byte first: 224 + 1 * 256 = 480, the full paper
    // width and not the picture's 100.
    Bytes stripe = {0x1B, 0x2A, 0x21, 0xE0, 0x01};
    // Each column of 24 dots takes three bytes. The 100 black columns give 300 bytes of 0xFF, and
    // the remaining 480 - 100 = 380 columns are filled with 1140 zero bytes.
    for (int i = 0; i < 100; ++i) stripe.insert(stripe.end(), {0xFF, 0xFF, 0xFF});
    stripe.insert(stripe.end(), 380 * 3, 0x00);
    stripe.insert(stripe.end(), {0x1B, 0x4A, 0x00});
    const Bytes bitmap = Received();
    EXPECT_TRUE(Contains(bitmap, stripe));
    // The stripe is 5 + 1440 + 3 = 1448 bytes long, so the allowance of 32 also rules out a second
    // stripe: a picture 24 dots high must fit in one.
    EXPECT_LT(bitmap.size(), stripe.size() + 32);  // then only the station's size settings
    printer->Close();
}

// ---- Every field of a row is read
// ---------------------------------------------------------------------------

/// A property command hook that records what is sent.
class CSentBytes : public CPropertyCommandHook {
public:
    void LockCommand() override {}
    void UnlockCommand() override {}
    bool SendData(std::span<const std::uint8_t> bytes) override {
        m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
        // Reports success so that the property setter carries on as if a printer had taken the
        // bytes.
        return true;
    }
    Bytes m_sent;
};

/// What the properties, the parser, the command set, the converter, the barcode check and the raster encoder
/// make of a row (registered under its Model value).
std::string Observe(const CPrinterModelInfo& row) {
    // Everything goes into one text, and two rows are told apart by comparing their texts. A new
    // row field needs a line here that depends on it, or its case in the table below cannot pass.
    std::ostringstream out;
    CPrinterProperties properties;
    PrinterEntryValues values;
    // The properties are given only the Model number and have to find the row in the table, which
    // is why the row must be registered. The later parts take the row itself.
    values.model = row.model;
    properties.SetEntryValues(values);
    properties.Reset();
    properties.SetOpened(true);
    properties.SetClaimed(true);
    properties.SetDeviceEnabled(true);
    for (long index :
         {PIDXPtr_RecLineChars, PIDXPtr_RecLineWidth, PIDXPtr_CapRec2Color, PIDXPtr_CapRecPageMode})
        out << properties.GetPropertyNumber(index) << ' ';
    for (long index : {PIDXPtr_CharacterSetList, PIDXPtr_PageModeArea, PIDXPtr_RecLineCharsList})
        out << platform::Utf16ToUtf8(properties.GetPropertyString(index)) << ' ';
    out << properties.IsValidRotation(PTR_RP_RIGHT90) << '\n';
    CSentBytes hook;
    // The hook takes the place of the printer, so the bytes sent for the new character set can be
    // added to the text.
    properties.SetPropertyNumber(PIDXPtr_CharacterSet, 437, hook, nullptr);
    out << "CharacterSet: " << Hex(hook.m_sent) << '\n';

    CValidationSettings settings;
    settings.model = &row;
    CCommandCodeArray list;
    // One string carries several attributes, subscript, italic and scaling among them, so a row
    // that refuses or alters one of them yields a different command list.
    CCheckValidate(&settings).ParseData(2, u"\x1b|tbC\x1b|iC\x1b|2hC\x1b|3vC", &list, nullptr);
    Bytes parsed;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.IsCommand(i)) list.GetCommandBytes(i, parsed);
    }
    out << "parsed: " << Hex(parsed) << '\n';

    const CPrinterCommandSet commands(row, 437);
    Bytes built;
    commands.Bold(built, true);
    commands.Rotate90(built, true);
    commands.BarcodeAlignment(built, PTR_BC_CENTER);
    out << "built: " << Hex(built) << '\n';
    // A refused conversion gives no value and is written as empty, so refusing the character and
    // converting it still show up as different texts.
    out << "converted: " << Hex(CUnicodeConverter::ConvertText(u"\u0012", 437, row).value_or(Bytes{}))
        << '\n';
    out << "PDF417 of 1012: " << CBarcodeBuilder::CheckData(row, PTR_BCS_PDF417, std::u16string(1012, u'7'))
        << '\n';
    // 0x0201 is the one value that the "rotations" case keeps; the other two show whether a
    // shortened list really shuts rotations out.
    for (long rotation : {0x0101L, 0x2102L, 0x0201L})
        out << "rotation " << rotation << ": " << row.AcceptsRotation(rotation) << '\n';

    CRasterImage image;
    // 48 by 24 dots, all set. On the 480-dot line this leaves 432 dots free when not turned, so
    // left and right alignment have visibly different space to fill.
    image.SetDots(48, 24, Bytes(48 * 24, 1));
    // Turned images are included because some fields, such as turnedSpaceScale, concern only them;
    // three angles and two alignments give six outputs for each row.
    for (int degrees : {0, 90, 180}) {
        for (long alignment : {PTR_BM_LEFT, PTR_BM_RIGHT}) {
            CCorvPrinterBitmap::Settings raster;
            raster.model = &row;
            raster.lineWidthDots = 480;
            raster.charWidthDots = 12;
            raster.alignment = alignment;
            raster.degrees = degrees;
            out << "raster " << degrees << ' ' << alignment << ": ";
            // The bar marks the end of each write, so the same bytes divided into different writes
            // also count as a difference.
            for (const Bytes& write : CCorvPrinterBitmap(raster).PrintImage(image)) out << Hex(write) << "| ";
            out << '\n';
        }
    }
    return out.str();
}

/// What a printer on the simulator does with the row: a foreign drawer kick, a cut.
std::string ObservePrinter(std::unique_ptr<CCorvellePOSPrinter> printer,
                           const std::function<Bytes()>& received) {
    std::ostringstream out;
    // The length is given because the third character is zero: without it the string would end
    // after the first two. The six are 1B, 70, 00, 19, FA and 0A.
    const std::u16string kick(u"\x1bp\0\x19\xfa\n", 6);
    EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, kick), OPOS_SUCCESS);
    // Read before the cut is sent, so that each line of the text holds the bytes of its own call
    // only.
    out << "kick: " << Hex(received()) << '\n';
    EXPECT_EQ(printer->CutPaper(100), OPOS_SUCCESS);
    out << "cut: " << Hex(received()) << '\n';
    // The caller opens a second printer on the same port straight afterwards, so this one has to
    // give it up here.
    printer->Close();
    return out.str();
}

TEST_F(ModelTableTest, EveryFieldOfARowChangesWhatTheServiceObjectDoes) {
    // Static, so the captureless lambdas below can use both arrays and the changed rows can go on
    // referring to them after a lambda has returned.
    static constexpr std::array<CPaperRow, 1> kOtherPaper = {{{60, {48, 36, 18}, 'P', 24}}};
    static constexpr std::array<long, 1> kOneRotation = {0x0201};
    struct Case {
        const char* field;
        long base;  // the Model whose row is changed
        std::function<void(CPrinterModelInfo&)> change;
        bool needsPrinter;
    };
    // Each case starts from a Model in which the change makes a difference. Setting a field to the
    // value it already has would leave both rows alike and fail the test, so pick the base
    // accordingly when adding a case.
    const Case cases[] = {
        {"dialect", 1, [](CPrinterModelInfo& r) { r.dialect = PrinterModelInfo(0).dialect; }, false},
        {"dialect framesRaster", 0,
         [](CPrinterModelInfo& r) {
             // The row keeps a pointer to the dialect, so the altered copy must outlive the
             // lambda. It is filled on the first call only, from the dialect the row has at that
             // moment.
             static CCommandDialect unframed = *r.dialect;
             unframed.framesRaster = false;
             r.dialect = &unframed;
         },
         false},
        {"paperRows", 1, [](CPrinterModelInfo& r) { r.paperRows = kOtherPaper; }, false},
        {"defaultRecLineChars", 1, [](CPrinterModelInfo& r) { r.defaultRecLineChars = 56; }, false},
        {"capRec2Color", 1, [](CPrinterModelInfo& r) { r.capRec2Color = 0; }, false},
        {"capRecPageMode", 1, [](CPrinterModelInfo& r) { r.capRecPageMode = 0; }, false},
        {"characterSetList", 1, [](CPrinterModelInfo& r) { r.characterSetList = u"437,850"; }, false},
        {"pageModeArea", 1, [](CPrinterModelInfo& r) { r.pageModeArea = u"1,1"; }, false},
        {"codePageResetsAttributes", 1, [](CPrinterModelInfo& r) { r.codePageResetsAttributes = false; },
         false},
        {"printsScript", 0, [](CPrinterModelInfo& r) { r.printsScript = false; }, false},
        {"printsItalic", 0, [](CPrinterModelInfo& r) { r.printsItalic = false; }, false},
        {"scalesCharacters", 1, [](CPrinterModelInfo& r) { r.scalesCharacters = false; }, false},
        {"translatesForeignDrawerKick", 0,
         [](CPrinterModelInfo& r) { r.translatesForeignDrawerKick = false; }, true},
        {"masksModeSwitchBytes", 1, [](CPrinterModelInfo& r) { r.masksModeSwitchBytes = true; }, false},
        {"cutFeedsLinesToPaperCut", 1, [](CPrinterModelInfo& r) { r.cutFeedsLinesToPaperCut = false; }, true},
        {"rotations", 0, [](CPrinterModelInfo& r) { r.rotations = kOneRotation; }, false},
        {"known", 0, [](CPrinterModelInfo& r) { r.known = false; }, false},
        {"rotatesText", 1, [](CPrinterModelInfo& r) { r.rotatesText = false; }, false},
        {"rotates90", 1, [](CPrinterModelInfo& r) { r.rotates90 = false; }, false},
        {"alignsBarcodes", 1, [](CPrinterModelInfo& r) { r.alignsBarcodes = false; }, false},
        {"rasterStripeMode", 1, [](CPrinterModelInfo& r) { r.rasterStripeMode = 0x21; }, false},
        {"rasterDirectMode", 1, [](CPrinterModelInfo& r) { r.rasterDirectMode = true; }, false},
        {"turnedSpaceScale", 1, [](CPrinterModelInfo& r) { r.turnedSpaceScale = 1.0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CPrinterModelInfo base = PrinterModelInfo(c.base);
        // 90 and 91 keep the two rows apart while both are registered. The number itself is not
        // written by Observe, so it does not make the texts differ.
        base.model = 90;
        CPrinterModelInfo changed = base;
        changed.model = 91;
        // Applied before the row is registered, so the table never holds it half changed.
        c.change(changed);
        CScopedModelRow addedBase(base);
        CScopedModelRow addedChanged(changed);
        // The drawer kick and the cut feed show only in PrintNormal and CutPaper, so these cases
        // run on the simulator. The others do without one, which spares them the waits in
        // Received.
        if (c.needsPrinter) {
            auto received = [this] { return Received(); };
            // Strictly one after the other: the first printer is closed inside ObservePrinter
            // before the second one claims the port.
            const std::string before = ObservePrinter(ReadyPrinter(base.model), received);
            const std::string after = ObservePrinter(ReadyPrinter(changed.model), received);
            EXPECT_NE(before, after);
        } else {
            // Equal texts mean that nothing observed reads the field; the trace above then names
            // it.
            EXPECT_NE(Observe(base), Observe(changed));
        }
    }
}

TEST_F(ModelTableTest, TheCutHoldOfARowKeepsTheCommandLock) {
    CPrinterModelInfo row = PrinterModelInfo(1);
    row.model = 92;
    // Set well above the time a cut would otherwise be expected to take, so that the wait can be
    // put down to this field.
    row.cutHoldMs = 600;
    CScopedModelRow added(row);
    auto printer = ReadyPrinter(row.model);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printer->CutPaper(100), OPOS_SUCCESS);
    // A lower bound only, since a loaded machine may take longer. What is measured is the time
    // until CutPaper returns: the hold has to pass inside the call.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);
    printer->Close();
}

}  // namespace
}  // namespace svc
