// Tests of the printer properties: defaults, PIDX rules, MapMode, line characters and status reports.
#include "service_object/core/PrinterProperties.h"

#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

using testing::CRecordingHook;
using testing::CRecordingSink;

// The three life cycle flags, set by default because many stores are refused on a closed or
// disabled device. A test names only the state it wants to differ.
struct Device {
    bool opened = true;
    bool claimed = true;
    bool enabled = true;
};

// Builds properties without a printer around them. The entry values must be set before Reset,
// which derives the defaults from them. The flags are written directly, so the rules of
// SetPropertyNumber, such as needing a claim before enabling, do not apply.
std::unique_ptr<CPrinterProperties> MakeProperties(long model, long paperSetting, Device device = {},
                                                   long priority = 0) {
    auto properties = std::make_unique<CPrinterProperties>();
    PrinterEntryValues values;
    values.model = model;
    values.paperSetting = paperSetting;
    values.priority = priority;
    properties->SetEntryValues(values);
    properties->Reset();
    properties->SetOpened(device.opened);
    properties->SetClaimed(device.claimed);
    properties->SetDeviceEnabled(device.enabled);
    return properties;
}

TEST(PrinterPropertiesTest, DefaultsFollowModelAndPaperSetting) {
    struct Case {
        long model;
        long paper;
        long lineWidth;
        const char16_t* lineCharsList;
        char paperClass;
        long lineChars;
        const char16_t* characterSetList;
        // Expected for both CapRec2Color and CapRecPageMode, which go together: 1 for Model 1, 0
        // for the others.
        long twoColor;
        const char16_t* pageModeArea;
    };
    // The paper setting picks width, list and paper class, but the model changes the outcome:
    // setting 0 gives 584 dots on Model 1 and 384 on Model 0. An unknown setting leaves width 0,
    // an empty list and a zero class, while the defaults that depend on the model alone stay, such
    // as 42 or 48 line characters.
    const Case cases[] = {
        {1, 4, 584, u"56,42,21", 'P', 42, u"437,850,858,860,862,864,866,65001", 1, u"588,938"},
        {1, 0, 584, u"56,42,21", 'P', 42, u"437,850,858,860,862,864,866,65001", 1, u"588,938"},
        {0, 0, 384, u"42,32,16", ':', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {0, 1, 576, u"67,50,25", 'L', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {0, 3, 608, u"67,50,25", 'P', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {0, 5, 608, u"67,50,25", 'R', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {0, 6, 640, u"67,50,25", 'R', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {0, 8, 512, u"67,50,25", 'P', 48, u"437,850,858,860,862,866", 0, u"0,0"},
        {2, 7, 512, u"67,50,25", 'L', 48, u"437,850,858,860,862,866", 0, u"0,0"},  // unknown models act as 0
        {0, 10, 0, u"", '\0', 48, u"437,850,858,860,862,866", 0, u"0,0"},          // unknown paper setting
        {1, -1, 0, u"", '\0', 42, u"437,850,858,860,862,864,866,65001", 1, u"588,938"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " paper " << c.paper);
        auto p = MakeProperties(c.model, c.paper);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineWidth), c.lineWidth);
        EXPECT_EQ(p->GetPropertyString(PIDXPtr_RecLineCharsList), c.lineCharsList);
        EXPECT_EQ(p->GetPaperClass(), c.paperClass);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineChars), c.lineChars);
        EXPECT_EQ(p->GetPropertyString(PIDXPtr_CharacterSetList), c.characterSetList);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CapRec2Color), c.twoColor);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CapRecPageMode), c.twoColor);
        EXPECT_EQ(p->GetPropertyString(PIDXPtr_PageModeArea), c.pageModeArea);
        // The default code page is 850 in each row, whatever the model or the paper.
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CharacterSet), 850);
    }
}

TEST(PrinterPropertiesTest, ResetKeepsFlagsModelAndEntryButRestoresDefaults) {
    auto p = MakeProperties(0, 0, Device{true, true, true}, /*priority=*/1);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLetterQuality), 1);
    CRecordingHook hook;
    // Besides the mode itself this converts the line metrics, so Reset must bring back both the
    // mode and the 384 dots.
    p->SetPropertyNumber(PIDXPtr_MapMode, PTR_MM_METRIC, hook, nullptr);
    p->SetPropertyNumber(PIDXPtr_AsyncMode, 1, hook, nullptr);
    // StoreNumber goes past the rules, which refuse this index in SetPropertyNumber. It has to
    // come after the two stores above, because an open cover makes SetPropertyNumber answer
    // OPOS_E_OFFLINE.
    p->StoreNumber(PIDXPtr_CoverOpen, 1);
    p->Reset();
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_MapMode), PTR_MM_DOTS);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineWidth), 384);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_AsyncMode), 0);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CoverOpen), 0);
    // The quality is not simply cleared: it is derived again from the priority in the entry, which
    // Reset keeps.
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLetterQuality), 1);
    // The flags add up to 7: claimed is 2, enabled is 4, and opened is the remaining 1.
    EXPECT_EQ(p->GetFlags(), 7);
    EXPECT_EQ(p->GetModel().model, 0);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_PowerState), PWR_S_UNKNOWN);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecCartridgeState), PTR_CART_OK);
}

TEST(PrinterPropertiesTest, GetPropertyNumberAnswersFixedAndRawValues) {
    auto p = MakeProperties(0, 5);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_DeviceEnabled), 4);  // the raw flag bit
    EXPECT_EQ(p->GetPropertyNumber(PIDX_Claimed), 2);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_ServiceObjectVersion), 1012020);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_CapPowerReporting), 1);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CapRecMarkFeed), 3);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CapCharacterSet), PTR_CCS_ASCII);
    EXPECT_EQ(p->GetPropertyNumber(8562), 0);  // ruled-line capabilities
    // An index that is not known answers 0 and raises no error, as the unchanged result code below
    // shows.
    EXPECT_EQ(p->GetPropertyNumber(99), 0);
    EXPECT_EQ(p->GetResultCode(), 0);
}

// A plain read can change ResultCode. On a closed object this capability stores OPOS_E_CLOSED and
// still answers 0. On an open one the planted busy code has to survive the read.
TEST(PrinterPropertiesTest, CapCompareFirmwareVersionOnClosedObjectSetsClosed) {
    auto closed = MakeProperties(0, 5, Device{false, false, false});
    EXPECT_EQ(closed->GetPropertyNumber(PIDX_CapCompareFirmwareVersion), 0);
    EXPECT_EQ(closed->GetResultCode(), OPOS_E_CLOSED);

    auto opened = MakeProperties(0, 5);
    opened->SetResult(OPOS_E_BUSY);
    EXPECT_EQ(opened->GetPropertyNumber(PIDX_CapCompareFirmwareVersion), 0);
    EXPECT_EQ(opened->GetResultCode(), OPOS_E_BUSY);
}

TEST(PrinterPropertiesTest, PropertyStrings) {
    auto p = MakeProperties(0, 5);
    EXPECT_EQ(p->GetPropertyString(PIDX_DeviceDescription), u"Tarnwick Thermal Printer");
    EXPECT_EQ(p->GetText(PIDX_DeviceDescription), u"Tarnwick Thermal Printer");  // stored on read
    EXPECT_EQ(p->GetPropertyString(PIDX_DeviceName), u"KT5500");
    EXPECT_EQ(p->GetPropertyString(PIDX_ServiceObjectDescription),
              u"Tarnwick OPOS Service Object. Ver: 1.012.020");
    EXPECT_EQ(p->GetPropertyString(PIDXPtr_FontTypefaceList), u"1 Font A, 2 Font B");
    EXPECT_EQ(p->GetPropertyString(PIDXPtr_RecBitmapRotationList), u"0,R90,L90,180");
    EXPECT_EQ(p->GetPropertyString(1008013), u"");

    // The two similar names follow different rules: PageModePrintArea can be written, while
    // PageModeArea is refused and keeps the value the model gave it.
    p->SetPropertyString(PIDXPtr_PageModePrintArea, u"0,0,100,200");
    EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(p->GetPropertyString(PIDXPtr_PageModePrintArea), u"0,0,100,200");
    p->SetPropertyString(PIDXPtr_PageModeArea, u"1,1");
    EXPECT_EQ(p->GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(p->GetPropertyString(PIDXPtr_PageModeArea), u"0,0");
}

// Nearest means the smallest list entry that is not below the value. With the list 42,32,16 a 17
// becomes 32 and a 10 becomes 16. Zero, negative values and values above the largest entry take
// the first entry, so 60 and -3 both become 42. The store succeeds in each case.
TEST(PrinterPropertiesTest, RecLineCharsTakesTheNearestListEntry) {
    struct Case {
        long model;
        long paper;
        long value;
        long stored;
    };
    const Case cases[] = {
        {0, 0, 40, 42}, {0, 0, 10, 16}, {0, 0, 60, 42}, {0, 0, 0, 42},  {0, 0, -3, 42}, {0, 0, 32, 32},
        {0, 0, 17, 32}, {0, 0, 16, 16}, {0, 5, 51, 67}, {0, 5, 26, 50}, {1, 2, 22, 42}, {1, 2, 57, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "model " << c.model << " paper " << c.paper << " value " << c.value);
        auto p = MakeProperties(c.model, c.paper);
        CRecordingHook hook;
        p->SetPropertyNumber(PIDXPtr_RecLineChars, c.value, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineChars), c.stored);
    }
}

TEST(PrinterPropertiesTest, RecLineCharsSendsAndAdjustsTheFontState) {
    auto p = MakeProperties(0, 0);
    CRecordingHook hook;
    // The default is 48, which is not in the list 42,32,16, so asking for 42 is a real change and
    // has to send a selection.
    p->SetPropertyNumber(PIDXPtr_RecLineChars, 42, hook, nullptr);
    ASSERT_EQ(p->GetResultCode(), OPOS_SUCCESS);
    std::vector<std::uint8_t> expected;
    // The expected bytes come from the command set itself, built with the same model and code page
    // and with ':', the paper class of setting 0. The test thus checks which command is sent and
    // not how it is encoded.
    CPrinterCommandSet(PrinterModelInfo(0), 850).SelectLineChars(expected, 42, ':', false);
    EXPECT_EQ(hook.m_sent, expected);
    // Sending has to happen while the hook's lock is held, and the depth must be back at 0
    // afterwards, so that lock and unlock stay in pairs.
    EXPECT_FALSE(hook.m_sentOutsideLock);
    EXPECT_EQ(hook.m_depth, 0);
    CPrinterFontState font = p->GetStationFontState();
    // 42 is the first entry of the list and stands for the small font at single width.
    EXPECT_EQ(font.GetSmallFont(), 1);
    EXPECT_EQ(font.GetDoubleWide(), 0);

    // The same count again changes nothing and sends no line selection.
    hook.m_sent.clear();
    p->SetPropertyNumber(PIDXPtr_RecLineChars, 42, hook, nullptr);
    EXPECT_TRUE(hook.m_sent.empty());

    // Model 1 sends the default line spacing first.
    auto m1 = MakeProperties(1, 0);
    CRecordingHook hook1;
    // 21 is the last entry of Model 1's list 56,42,21, half of the normal 42. It therefore selects
    // the normal font with double width.
    m1->SetPropertyNumber(PIDXPtr_RecLineChars, 21, hook1, nullptr);
    expected.clear();
    CPrinterCommandSet(PrinterModelInfo(1), 850).DefaultLineSpacing(expected);
    CPrinterCommandSet(PrinterModelInfo(1), 850).SelectLineChars(expected, 21, 'P', false);
    EXPECT_EQ(hook1.m_sent, expected);
    font = m1->GetStationFontState();
    EXPECT_EQ(font.GetSmallFont(), 0);
    EXPECT_EQ(font.GetDoubleWide(), 1);
}

TEST(PrinterPropertiesTest, RecLineCharsNeedsAListAndReceipt) {
    // Setting 12 is unknown and leaves the list empty. With no entry to choose from, the store is
    // refused and the default of 48 stays.
    auto noList = MakeProperties(0, 12);
    CRecordingHook hook;
    noList->SetPropertyNumber(PIDXPtr_RecLineChars, 42, hook, nullptr);
    EXPECT_EQ(noList->GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(noList->GetPropertyNumber(PIDXPtr_RecLineChars), 48);

    auto noReceipt = MakeProperties(0, 0);
    // Takes the receipt station away while the list stays filled, so the refusal can only come
    // from the missing station.
    noReceipt->StoreNumber(PIDXPtr_CapRecPresent, 0);
    noReceipt->SetPropertyNumber(PIDXPtr_RecLineChars, 42, hook, nullptr);
    EXPECT_EQ(noReceipt->GetResultCode(), OPOS_E_ILLEGAL);
}

// The metrics are stored in the current unit and converted when the mode changes, at 8 dots per
// millimetre. For 576 dots that is 576 * 12.5 = 7200 in metric. Twips give 576 * 1440 / 203.2 =
// 4081.9, rounded to 4082, and English units give 576 * 1000 / 203.2 = 2834.6, rounded to 2835.
TEST(PrinterPropertiesTest, MapModeConvertsTheLineMetrics) {
    struct Case {
        long mode;
        long width;    // of 576 dots
        long height;   // of 24 dots
        long spacing;  // of 34 dots
    };
    const Case cases[] = {
        {PTR_MM_DOTS, 576, 24, 34},
        {PTR_MM_METRIC, 7200, 300, 425},
        {PTR_MM_TWIPS, 4082, 170, 241},
        {PTR_MM_ENGLISH, 2835, 118, 167},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        auto p = MakeProperties(0, 2);  // 72 mm: 576 dots
        CRecordingHook hook;
        p->SetPropertyNumber(PIDXPtr_MapMode, c.mode, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_MapMode), c.mode);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineWidth), c.width);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineHeight), c.height);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineSpacing), c.spacing);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_JrnLineWidth), 0);  // zero metrics stay zero
        // And back to dots.
        p->SetPropertyNumber(PIDXPtr_MapMode, PTR_MM_DOTS, hook, nullptr);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineWidth), 576);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineHeight), 24);
    }
}

TEST(PrinterPropertiesTest, MapModeRefusesUnknownModes) {
    auto p = MakeProperties(0, 2);
    CRecordingHook hook;
    // Modes below, above and at zero outside the known range are refused before the metrics are
    // touched, so mode and width still belong together afterwards.
    for (long mode : {0L, 5L, -1L}) {
        p->SetPropertyNumber(PIDXPtr_MapMode, mode, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), OPOS_E_ILLEGAL) << mode;
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_MapMode), PTR_MM_DOTS);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineWidth), 576);
    }
}

TEST(PrinterPropertiesTest, MapModeConversionHelpers) {
    struct Case {
        long mode;
        long value;
        long dots;
    };
    // Conversion rounds to the nearest dot. In metric, 6 is 0.48 dots and gives 0, while 7 is 0.56
    // dots and gives 1. An unknown mode, here 9, answers 0.
    const Case toDots[] = {
        {PTR_MM_DOTS, 37, 37},     {PTR_MM_METRIC, 7200, 576}, {PTR_MM_METRIC, 6, 0},  {PTR_MM_METRIC, 7, 1},
        {PTR_MM_TWIPS, 1440, 203}, {PTR_MM_ENGLISH, 100, 20},  {PTR_MM_ENGLISH, 1, 0}, {9, 100, 0}};
    for (const Case& c : toDots) {
        EXPECT_EQ(CPrinterProperties::ToDots(c.value, c.mode), c.dots) << c.mode << " " << c.value;
    }
    EXPECT_EQ(CPrinterProperties::FromDots(48, PTR_MM_METRIC), 600);
    EXPECT_EQ(CPrinterProperties::FromDots(48, PTR_MM_TWIPS), 340);
    EXPECT_EQ(CPrinterProperties::FromDots(48, 0), 0);

    // At the limits of the type a conversion clamps to them (and never leaves the range of long).
    constexpr long kMax = std::numeric_limits<long>::max();
    constexpr long kMin = std::numeric_limits<long>::min();
    for (long mode : {PTR_MM_TWIPS, PTR_MM_ENGLISH, PTR_MM_METRIC}) {
        // One dot is worth more than one unit in these three modes, so the product for a limit
        // value does not fit into a long and has to be clamped.
        EXPECT_EQ(CPrinterProperties::FromDots(kMax, mode), kMax) << mode;
        EXPECT_EQ(CPrinterProperties::FromDots(kMin, mode), kMin) << mode;
        // Half the maximum still overflows, since the smallest factor, that of English units, is
        // about 4.9.
        EXPECT_EQ(CPrinterProperties::FromDots(kMax / 2, mode), kMax) << mode;
        // The opposite direction divides, so the result must shrink, keep its sign and need no
        // clamping.
        const long toMax = CPrinterProperties::ToDots(kMax, mode);
        EXPECT_GT(toMax, 0) << mode;
        EXPECT_LT(toMax, kMax) << mode;
        EXPECT_LT(CPrinterProperties::ToDots(kMin, mode), 0) << mode;
        // Going to dots and back from the maximum must land on the maximum again, so neither
        // direction may lose the upper end of the range.
        EXPECT_EQ(CPrinterProperties::FromDots(CPrinterProperties::ToDots(kMax, mode), mode), kMax) << mode;
    }
    // Dots are passed through unchanged, so the largest value needs no arithmetic.
    EXPECT_EQ(CPrinterProperties::ToDots(kMax, PTR_MM_DOTS), kMax);
}

// The height is not stored as given: it only chooses between normal and double height, with the
// limit at 24 dots. So 24 stays 24, while 25 becomes 48 and the spacing doubles from 34 to 68. The
// value is first converted from the map mode: 400 metric units are 32 dots, hence double height,
// and 48 dots read back as 600.
TEST(PrinterPropertiesTest, RecLineHeightSwitchesDoubleHeight) {
    struct Case {
        long mode;
        long value;
        long stored;
        long spacing;
        bool high;
    };
    const Case cases[] = {
        {PTR_MM_DOTS, 30, 48, 68, true},      {PTR_MM_DOTS, 20, 24, 34, false},
        {PTR_MM_DOTS, 24, 24, 34, false},     {PTR_MM_DOTS, 25, 48, 68, true},
        {PTR_MM_METRIC, 400, 600, 68, true},  // 32 dots
        {PTR_MM_METRIC, 300, 300, 34, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " value " << c.value);
        auto p = MakeProperties(1, 0);
        CRecordingHook hook;
        p->SetPropertyNumber(PIDXPtr_MapMode, c.mode, hook, nullptr);
        // Drops whatever the map mode change may have sent, so that only the bytes of the height
        // change are compared.
        hook.m_sent.clear();
        p->SetPropertyNumber(PIDXPtr_RecLineHeight, c.value, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineHeight), c.stored);
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineSpacing), c.spacing);  // in dots whatever MapMode is
        EXPECT_EQ(p->GetStationFontState().IsDoubleHigh(), c.high);
        std::vector<std::uint8_t> expected;
        // The size command comes first and the line spacing second. The comparison is on the whole
        // byte sequence, so a swapped order fails. Both are sent for normal height as well.
        CPrinterCommandSet(PrinterModelInfo(1), 850).DoubleSize(expected, false, c.high);
        CPrinterCommandSet(PrinterModelInfo(1), 850).DefaultLineSpacing(expected);
        EXPECT_EQ(hook.m_sent, expected);
    }
}

TEST(PrinterPropertiesTest, RecLineHeightNeedsAnEnabledDevice) {
    // Claimed but not enabled. The height change sends commands, so it needs an enabled device,
    // and a refusal must neither store nor send.
    auto p = MakeProperties(0, 0, Device{true, true, false});
    CRecordingHook hook;
    p->SetPropertyNumber(PIDXPtr_RecLineHeight, 30, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineHeight), 24);
    EXPECT_TRUE(hook.m_sent.empty());
}

TEST(PrinterPropertiesTest, RecLineSpacingIsIgnored) {
    auto p = MakeProperties(0, 0);
    CRecordingHook hook;
    // Plants a result with an extended code. Writing the spacing is neither refused nor accepted:
    // the value stays 34 and both codes remain as they were, so a caller gets no sign that the
    // write had no effect.
    p->SetResult(OPOS_E_BUSY, 7);
    p->SetPropertyNumber(PIDXPtr_RecLineSpacing, 50, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_E_BUSY);
    EXPECT_EQ(p->GetResultCodeExtended(), 7);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_RecLineSpacing), 34);
}

TEST(PrinterPropertiesTest, StoringRules) {
    struct Case {
        long index;
        long value;
        long result;
        long readBack;
    };
    // For a refused store the last column is the value that was there before. ResultCode is the
    // exception: it reads back the OPOS_E_ILLEGAL that its own refusal has just written, not the
    // 5. PageModeStation takes 2 and 4 but not 1 or 3, and some indexes store any number given
    // here without a range check, such as 40 for SlpLineChars.
    const Case cases[] = {
        {PIDXPtr_PageModeStation, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_PageModeStation, 3, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_PageModeStation, 2, OPOS_SUCCESS, 2},
        {PIDXPtr_PageModeStation, 4, OPOS_SUCCESS, 4},
        {PIDXPtr_RecLetterQuality, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_CartridgeNotify, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_AsyncMode, 1, OPOS_SUCCESS, 1},
        {PIDXPtr_FlagWhenIdle, 1, OPOS_SUCCESS, 1},
        {PIDXPtr_MapCharacterSet, 1, OPOS_SUCCESS, 1},
        {PIDXPtr_SlpLineChars, 40, OPOS_SUCCESS, 40},
        {PIDXPtr_RotateSpecial, 2, OPOS_SUCCESS, 2},
        {PIDXPtr_RecCurrentCartridge, 2, OPOS_SUCCESS, 2},
        {PIDXPtr_PageModeHorizontalPosition, 100, OPOS_SUCCESS, 100},
        {PIDXPtr_RecLineWidth, 100, OPOS_E_ILLEGAL, 608},
        {PIDXPtr_CoverOpen, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_CapRecBold, 0, OPOS_E_ILLEGAL, 1},
        {PIDX_ResultCode, 5, OPOS_E_ILLEGAL, OPOS_E_ILLEGAL},
        {PIDX_DataEventEnabled, 1, OPOS_SUCCESS, 1},
        {PIDX_AutoDisable, 1, OPOS_SUCCESS, 1},
        {PIDX_PowerNotify, 2, OPOS_E_ILLEGAL, 1},
        {PIDX_PowerNotify, 0, OPOS_E_ILLEGAL, 1},  // only while disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " value " << c.value);
        // New properties for each row, opened, claimed and enabled, so a stored value cannot
        // affect the next row.
        auto p = MakeProperties(0, 5);
        CRecordingHook hook;
        p->SetPropertyNumber(c.index, c.value, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), c.result);
        EXPECT_EQ(p->GetPropertyNumber(c.index), c.readBack);
    }
    auto noMapping = MakeProperties(0, 5);
    // The table above shows the same write succeeding, so the refusal here is due to the cleared
    // capability alone.
    noMapping->StoreNumber(PIDXPtr_CapMapCharacterSet, 0);
    CRecordingHook hook;
    noMapping->SetPropertyNumber(PIDXPtr_MapCharacterSet, 1, hook, nullptr);
    EXPECT_EQ(noMapping->GetResultCode(), OPOS_E_ILLEGAL);
}

TEST(PrinterPropertiesTest, ClosedObjectRefusesEveryStore) {
    auto p = MakeProperties(0, 5, Device{false, false, false});
    CRecordingHook hook;
    // AsyncMode is accepted on an open device, so this refusal comes from the closed state and not
    // from the index.
    p->SetPropertyNumber(PIDXPtr_AsyncMode, 1, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_AsyncMode), 0);
}

TEST(PrinterPropertiesTest, DeviceEnabledAndPowerNotify) {
    // Opened but not claimed: the claim is the condition for enabling.
    auto unclaimed = MakeProperties(0, 5, Device{true, false, false});
    CRecordingHook hook;
    unclaimed->SetPropertyNumber(PIDX_DeviceEnabled, 1, hook, nullptr);
    EXPECT_EQ(unclaimed->GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_FALSE(unclaimed->IsDeviceEnabled());

    auto p = MakeProperties(0, 5, Device{true, true, false});
    p->SetPowerState(PWR_S_ONLINE);
    // Accepted here because the device is still disabled. The same write is refused in
    // StoringRules, where the device is enabled.
    p->SetPropertyNumber(PIDX_PowerNotify, 0, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_PowerNotify), 0);
    // Any nonzero value enables, and the value itself is not kept: 5 is written and the flag bit 4
    // is read back.
    p->SetPropertyNumber(PIDX_DeviceEnabled, 5, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_DeviceEnabled), 4);
    // Enabling forgets the online state set above, so the next status report decides the power
    // state afresh.
    EXPECT_EQ(p->GetPropertyNumber(PIDX_PowerState), PWR_S_UNKNOWN);
    p->SetPropertyNumber(PIDX_DeviceEnabled, 0, hook, nullptr);
    EXPECT_EQ(p->GetPropertyNumber(PIDX_DeviceEnabled), 0);
    EXPECT_TRUE(hook.m_sent.empty());  // enabling sends nothing
}

// The sink is told twice per store. The recorded calls fit a first one for "not zero" and a second
// for "exactly 1". A value of 2 therefore freezes for a moment and ends unfrozen, although the
// property reads back 2. The last call is the one that counts.
TEST(PrinterPropertiesTest, FreezeEventsFreezesOnlyForOne) {
    struct Case {
        long value;
        std::vector<bool> calls;
    };
    const Case cases[] = {{1, {true, true}}, {0, {false, false}}, {2, {true, false}}};
    for (const Case& c : cases) {
        auto p = MakeProperties(0, 5);
        CRecordingHook hook;
        CRecordingSink sink;
        p->SetPropertyNumber(PIDX_FreezeEvents, c.value, hook, &sink);
        EXPECT_EQ(p->GetPropertyNumber(PIDX_FreezeEvents), c.value);
        EXPECT_EQ(sink.m_frozenCalls, c.calls) << c.value;
    }
}

// Five not-ready conditions are combined with nine indexes. The check for readiness comes before
// the rules of the single index, so the answer is OPOS_E_OFFLINE each time, also for an open cover
// or missing paper.
TEST(PrinterPropertiesTest, PrinterNotReadyRefusesEverySetPropertyNumber) {
    struct Condition {
        const char* name;
        long power;
        long cover;
        long recEmpty;
    };
    const Condition conditions[] = {
        {"cover open", PWR_S_ONLINE, 1, 0},       {"paper out", PWR_S_ONLINE, 0, 1},
        {"offline", PWR_S_OFFLINE, 0, 0},         {"off", PWR_S_OFF, 0, 0},
        {"off offline", PWR_S_OFF_OFFLINE, 0, 0},
    };
    // The list includes indexes that would behave differently on a ready printer: RecLineSpacing
    // is normally ignored without a result, and RecLetterQuality is normally refused with
    // OPOS_E_ILLEGAL. Both must answer offline here.
    const long indexes[] = {PIDX_DeviceEnabled,   PIDX_FreezeEvents,     PIDXPtr_AsyncMode,
                            PIDXPtr_RecLineChars, PIDXPtr_RecLineHeight, PIDXPtr_RecLineSpacing,
                            PIDXPtr_CharacterSet, PIDXPtr_MapMode,       PIDXPtr_RecLetterQuality};
    for (const Condition& c : conditions) {
        for (long index : indexes) {
            SCOPED_TRACE(::testing::Message() << c.name << " index " << index);
            auto p = MakeProperties(0, 5);
            p->SetPowerState(c.power);
            p->StoreNumber(PIDXPtr_CoverOpen, c.cover);
            p->StoreNumber(PIDXPtr_RecEmpty, c.recEmpty);
            const long before = p->GetPropertyNumber(index);
            CRecordingHook hook;
            CRecordingSink sink;
            // Code page 437 would be valid on a ready printer, so the refusal cannot be blamed on
            // the value. For DeviceEnabled the 0 is a request to disable, which is refused as
            // well.
            p->SetPropertyNumber(index, index == PIDXPtr_CharacterSet ? 437 : 0, hook, &sink);
            EXPECT_EQ(p->GetResultCode(), OPOS_E_OFFLINE);
            EXPECT_EQ(p->GetPropertyNumber(index), before);
            EXPECT_TRUE(p->IsDeviceEnabled());
            // The refusal happens before the hook's lock is taken and before the sink is told
            // anything.
            EXPECT_EQ(hook.m_lockCount, 0);
            EXPECT_TRUE(sink.m_frozenCalls.empty());
        }
    }
    // Journal paper out does not stop the receipt.
    auto p = MakeProperties(0, 5);
    p->StoreNumber(PIDXPtr_JrnEmpty, 1);
    CRecordingHook hook;
    p->SetPropertyNumber(PIDXPtr_AsyncMode, 1, hook, nullptr);
    EXPECT_EQ(p->GetResultCode(), OPOS_SUCCESS);
}

TEST(PrinterPropertiesTest, CharacterSetRules) {
    struct Case {
        long model;
        long value;
        Device device;
        long result;
    };
    // A code page must match a whole entry of the model's list, which is why 85 fails although 850
    // and 858 start with it. The list alone is not enough: 437 is in it but is refused on a
    // disabled device.
    const Case cases[] = {
        {0, 858, {}, OPOS_SUCCESS},
        {0, 864, {}, OPOS_E_ILLEGAL},  // not in the Model 0 list
        {1, 864, {}, OPOS_SUCCESS},
        {1, 65001, {}, OPOS_SUCCESS},
        {0, 85, {}, OPOS_E_ILLEGAL},  // a prefix of a list entry
        {0, 437, Device{true, true, false}, OPOS_E_ILLEGAL},
        {1, 932, {}, OPOS_E_ILLEGAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " value " << c.value);
        auto p = MakeProperties(c.model, 0, c.device);
        CRecordingHook hook;
        p->SetPropertyNumber(PIDXPtr_CharacterSet, c.value, hook, nullptr);
        EXPECT_EQ(p->GetResultCode(), c.result);
        // After a refusal the default of 850 must still be in force.
        EXPECT_EQ(p->GetPropertyNumber(PIDXPtr_CharacterSet), c.result == OPOS_SUCCESS ? c.value : 850);
        if (c.result != OPOS_SUCCESS) {
            EXPECT_TRUE(hook.m_sent.empty());
            continue;
        }
        std::vector<std::uint8_t> expected;
        // The selection is built by a command set that still works with the old code page 850.
        CPrinterCommandSet(PrinterModelInfo(c.model), 850)
            .SelectCodePage(expected, static_cast<int>(c.value));
        // Model 1 gets its attributes again after the switch, built with the new code page, a
        // default font, 42 characters and paper class 'P' of its setting 0. Model 0 gets the
        // selection only.
        if (c.model == 1) {
            CPrinterCommandSet(PrinterModelInfo(1), static_cast<int>(c.value))
                .NormalAttributes(expected, CPrinterFontState(), 42, 'P');
        }
        EXPECT_EQ(hook.m_sent, expected);
    }
}

// The steps add one condition at a time to show which one wins: power before cover, cover before
// paper, and the journal before the receipt when a combined station has both empty.
TEST(PrinterPropertiesTest, StationCheckAndValidity) {
    auto p = MakeProperties(0, 5);
    EXPECT_EQ(p->StationCheck(PTR_S_RECEIPT), 0);
    p->StoreNumber(PIDXPtr_RecEmpty, 1);
    EXPECT_EQ(p->StationCheck(PTR_S_RECEIPT), OPOS_EPTR_REC_EMPTY);
    EXPECT_EQ(p->StationCheck(PTR_S_SLIP), 0);
    EXPECT_EQ(p->StationCheck(8), 0);  // outside 1..6: only power and cover count
    p->StoreNumber(PIDXPtr_JrnEmpty, 1);
    EXPECT_EQ(p->StationCheck(PTR_S_JOURNAL_RECEIPT), OPOS_EPTR_JRN_EMPTY);
    p->StoreNumber(PIDXPtr_CoverOpen, 1);
    EXPECT_EQ(p->StationCheck(PTR_S_RECEIPT), OPOS_EPTR_COVER_OPEN);
    EXPECT_EQ(p->StationCheck(8), OPOS_EPTR_COVER_OPEN);
    p->SetPowerState(PWR_S_OFF_OFFLINE);
    EXPECT_EQ(p->StationCheck(PTR_S_RECEIPT), OPOS_E_OFFLINE);

    EXPECT_FALSE(p->IsValidStation(PTR_S_JOURNAL));
    EXPECT_TRUE(p->IsValidStation(PTR_S_RECEIPT));
    // A combination is refused even though it contains the valid receipt station.
    EXPECT_FALSE(p->IsValidStation(PTR_S_RECEIPT_SLIP));
    EXPECT_FALSE(p->IsValidStation(0));
    EXPECT_TRUE(p->IsBarcodeStation(PTR_S_RECEIPT));
    EXPECT_TRUE(p->IsBitmapStation(PTR_S_RECEIPT));
    EXPECT_FALSE(p->IsBarcodeStation(PTR_S_SLIP));
    EXPECT_FALSE(CPrinterProperties::IsValidSymbology(PTR_BCS_TF));
    EXPECT_TRUE(CPrinterProperties::IsValidSymbology(PTR_BCS_Code128));
    EXPECT_TRUE(CPrinterProperties::IsValidSymbology(PTR_BCS_PDF417));
    EXPECT_FALSE(CPrinterProperties::IsValidSymbology(111));
    for (const long twoDimensional : {PTR_BCS_DATAMATRIX, PTR_BCS_QRCODE, PTR_BCS_UQRCODE, PTR_BCS_AZTEC,
                                      PTR_BCS_UPDF417}) {
        EXPECT_TRUE(CPrinterProperties::IsValidSymbology(twoDimensional)) << twoDimensional;
    }
    EXPECT_FALSE(CPrinterProperties::IsValidSymbology(PTR_BCS_MAXICODE));  // not drawn
    EXPECT_FALSE(CPrinterProperties::IsValidSymbology(208));
    EXPECT_FALSE(CPrinterProperties::IsValidTextPosition(-14));
    EXPECT_TRUE(CPrinterProperties::IsValidTextPosition(PTR_BC_TEXT_BELOW));
    EXPECT_TRUE(p->IsValidAlignment(PTR_S_RECEIPT, PTR_BC_CENTER));
    // A positive alignment is an offset in from the left and must lie below the line width of 608,
    // so 607 is the last valid one. Zero is refused, as is a negative number that is not one of
    // the named alignments.
    EXPECT_TRUE(p->IsValidAlignment(PTR_S_RECEIPT, 607));
    EXPECT_FALSE(p->IsValidAlignment(PTR_S_RECEIPT, 608));  // equal to RecLineWidth
    EXPECT_FALSE(p->IsValidAlignment(PTR_S_RECEIPT, 0));
    EXPECT_FALSE(p->IsValidAlignment(PTR_S_RECEIPT, -4));
}

// Model 1 accepts right 90 and 180 on top of what Model 0 takes, while left 90 is valid for
// neither. The bare numbers in the table are accepted by both.
TEST(PrinterPropertiesTest, ValidRotationsByModel) {
    struct Case {
        long rotation;
        bool model0;
        bool model1;
    };
    const Case cases[] = {{PTR_RP_NORMAL, true, true},
                          {8193, true, true},
                          {8449, true, true},
                          {8450, true, true},
                          {8451, true, true},
                          {PTR_RP_RIGHT90, false, true},
                          {PTR_RP_ROTATE180, false, true},
                          {PTR_RP_LEFT90, false, false},
                          {0, false, false}};
    auto m0 = MakeProperties(0, 5);
    auto m1 = MakeProperties(1, 5);
    for (const Case& c : cases) {
        EXPECT_EQ(m0->IsValidRotation(c.rotation), c.model0) << c.rotation;
        EXPECT_EQ(m1->IsValidRotation(c.rotation), c.model1) << c.rotation;
    }
    // The capability governs two values at once: clearing it also takes away 8449, which Model 1
    // accepted a moment ago.
    m1->StoreNumber(PIDXPtr_CapRecRight90, 0);
    EXPECT_FALSE(m1->IsValidRotation(PTR_RP_RIGHT90));
    EXPECT_FALSE(m1->IsValidRotation(8449));
}

// The first two counts depend on the small font flag only, the last two on the double wide flag
// only. With the list 42,32,16 and the small font, double width gives 21 and single width 42.
// Halving is not the general rule: 67 characters become 29 at double width, not 33. An unknown
// paper setting gives 0 throughout.
TEST(PrinterPropertiesTest, LineCharacterCountsByFont) {
    struct Case {
        long model;
        long paper;
        int smallFont;
        int doubleWide;
        long doubleWideCount;
        long singleWidthCount;
        long smallFontCount;
        long normalFontCount;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 16, 32, 42, 32}, {0, 0, 1, 0, 21, 42, 42, 32}, {0, 0, 0, 1, 16, 32, 21, 16},
        {0, 5, 0, 0, 25, 50, 67, 50}, {0, 5, 1, 1, 29, 67, 29, 25}, {1, 5, 0, 0, 21, 42, 56, 42},
        {1, 5, 1, 0, 28, 56, 56, 42}, {1, 5, 0, 1, 21, 42, 28, 21}, {0, 12, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " paper " << c.paper << " small "
                                          << c.smallFont << " wide " << c.doubleWide);
        auto p = MakeProperties(c.model, c.paper);
        CPrinterFontState font;
        font.SetSmallFont(c.smallFont);
        font.SetDoubleWide(c.doubleWide);
        EXPECT_EQ(p->DoubleWideCount(font), c.doubleWideCount);
        EXPECT_EQ(p->SingleWidthCount(font), c.singleWidthCount);
        EXPECT_EQ(p->SmallFontCount(font), c.smallFontCount);
        EXPECT_EQ(p->NormalFontCount(font), c.normalFontCount);
    }
    // The script field and the further flag count as the small font too.
    auto p = MakeProperties(0, 0);
    CPrinterFontState script;
    // The small font flag itself stays unset here, yet the count is 42 and not the 32 of the
    // normal font.
    script.SetScript(1);
    EXPECT_EQ(p->SingleWidthCount(script), 42);
}

// Maps a count back to the font that yields it. For setting 0, 42 is the small font, 32 the normal
// one, and 21 and 16 are their double wide forms. Only the normal single width count also clears
// double height. A count that does not belong to the paper, such as 50 for setting 0, leaves the
// font as it was.
TEST(PrinterPropertiesTest, FontStateForLineCharacterCounts) {
    struct Case {
        long paper;
        long lineChars;
        int smallFont;
        int doubleWide;
        int doubleHigh;
    };
    // Starting from small font 1, double wide 1, double high 1.
    const Case cases[] = {
        {0, 16, 0, 1, 1}, {0, 21, 1, 1, 1}, {0, 32, 0, 0, 0}, {0, 42, 1, 0, 1}, {0, 50, 1, 1, 1},
        {5, 25, 0, 1, 1}, {5, 29, 1, 1, 1}, {5, 50, 0, 0, 0}, {5, 67, 1, 0, 1}, {5, 16, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "paper " << c.paper << " chars " << c.lineChars);
        auto p = MakeProperties(0, c.paper);
        CPrinterFontState font;
        // Starting with the three fields set makes a cleared field visible, and an unknown count
        // shows up as an unchanged 1, 1, 1.
        font.SetSmallFont(1);
        font.SetDoubleWide(1);
        font.SetDoubleHigh(1);
        p->ApplyLineCharsToFont(c.lineChars, font);
        EXPECT_EQ(font.GetSmallFont(), c.smallFont);
        EXPECT_EQ(font.GetDoubleWide(), c.doubleWide);
        EXPECT_EQ(font.GetDoubleHigh(), c.doubleHigh);
    }
}

// Each step is one report. The state carries over from step to step within a sequence, and an
// event is expected only when something changed, so a repeated report usually brings none.
TEST(PrinterPropertiesTest, StatusReportSequences) {
    struct Step {
        std::uint8_t s0;
        std::uint8_t s1;
        std::vector<long> events;
        long power;
        long cover;
        long recEmpty;
        long nearEnd;
    };
    struct Sequence {
        const char* name;
        long powerNotify;
        std::vector<Step> steps;
    };
    // In the second byte, bit 7 clear means cover open, bits 2 and 5 mean paper out, and bit 1
    // means near end. Some changes wait for the next report: 0x04 first reports only the open
    // cover, and the same byte again reports the missing paper. Likewise 0x86 reports paper out
    // first and near end on the repeat. One PAPEROK event clears both paper states.
    const Sequence sequences[] = {
        {"cover first, then paper",
         1,
         {
             {0x00, 0x80, {PWR_S_ONLINE}, PWR_S_ONLINE, 0, 0, 0},
             {0x00, 0x04, {PTR_SUE_COVER_OPEN}, PWR_S_ONLINE, 1, 0, 0},
             {0x00, 0x04, {PTR_SUE_REC_EMPTY}, PWR_S_ONLINE, 1, 1, 0},
             {0x00, 0x04, {}, PWR_S_ONLINE, 1, 1, 0},
             {0x00, 0x80, {PTR_SUE_COVER_OK, PTR_SUE_REC_PAPEROK}, PWR_S_ONLINE, 0, 0, 0},
         }},
        {"paper out by bit 5, near end",
         1,
         {
             {0x00, 0x80, {PWR_S_ONLINE}, PWR_S_ONLINE, 0, 0, 0},
             {0x00, 0xA0, {PTR_SUE_REC_EMPTY}, PWR_S_ONLINE, 0, 1, 0},
             {0x00, 0x82, {PTR_SUE_REC_NEAREMPTY}, PWR_S_ONLINE, 0, 0, 1},
             {0x00, 0x82, {}, PWR_S_ONLINE, 0, 0, 1},
             {0x00, 0x80, {PTR_SUE_REC_PAPEROK}, PWR_S_ONLINE, 0, 0, 0},
         }},
        {"paper out and near end together",
         1,
         {
             {0x00, 0x86, {PWR_S_ONLINE, PTR_SUE_REC_EMPTY}, PWR_S_ONLINE, 0, 1, 0},
             {0x00, 0x86, {PTR_SUE_REC_NEAREMPTY}, PWR_S_ONLINE, 0, 1, 1},
             {0x00, 0x80, {PTR_SUE_REC_PAPEROK}, PWR_S_ONLINE, 0, 0, 0},
         }},
        {"power offline and back with PowerNotify",
         1,
         {
             {0x98, 0x81, {PWR_S_OFFLINE}, PWR_S_OFFLINE, 0, 0, 0},
             {0x98, 0x81, {}, PWR_S_OFFLINE, 0, 0, 0},
             {0x98, 0x84, {}, PWR_S_OFFLINE, 0, 0, 0},  // offline: the paper is not looked at
             {0x00, 0x80, {PWR_S_ONLINE}, PWR_S_ONLINE, 0, 0, 0},
             {0x98, 0x83, {PTR_SUE_REC_NEAREMPTY}, PWR_S_ONLINE, 0, 0, 1},  // bit 1 set: not offline
         }},
        {"power without PowerNotify",
         0,
         {
             {0x98, 0x81, {}, PWR_S_OFFLINE, 0, 0, 0},
             {0x00, 0x00, {PTR_SUE_COVER_OPEN}, PWR_S_ONLINE, 1, 0, 0},
         }},
    };
    for (const Sequence& sequence : sequences) {
        // Created once per sequence and not per step, because the later steps depend on the state
        // the earlier ones left.
        auto p = MakeProperties(0, 5);
        // Written directly, since SetPropertyNumber refuses to change PowerNotify while the device
        // is enabled. With 0 the power state is still tracked and only its events are left out;
        // cover events still come.
        p->SetPowerNotify(sequence.powerNotify);
        int stepNumber = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(::testing::Message() << sequence.name << ", report " << stepNumber++);
            // A new sink for each report, so the comparison sees only the events of this step.
            CRecordingSink sink;
            const std::uint8_t status[5] = {step.s0, step.s1, 0, 0, 0};
            EXPECT_TRUE(p->OnStatus(status, 5, &sink));
            EXPECT_EQ(sink.m_statusUpdates, step.events);
            EXPECT_EQ(p->GetPowerState(), step.power);
            EXPECT_EQ(p->GetCoverOpen(), step.cover);
            EXPECT_EQ(p->GetRecEmpty(), step.recEmpty);
            EXPECT_EQ(p->GetRecNearEnd(), step.nearEnd);
        }
    }
}

TEST(PrinterPropertiesTest, ShortStatusReportIsIgnored) {
    auto p = MakeProperties(0, 5);
    CRecordingSink sink;
    const std::uint8_t status[1] = {0x98};
    // One byte is too short, because the second holds the cover and paper bits. Two are enough, as
    // the last part of the test shows. A null pointer is refused whatever length goes with it.
    EXPECT_FALSE(p->OnStatus(status, 1, &sink));
    EXPECT_FALSE(p->OnStatus(nullptr, 5, &sink));
    EXPECT_TRUE(sink.m_statusUpdates.empty());
    // The first byte alone resembles an offline report, so the unknown state proves that a short
    // report is dropped whole and not evaluated in part.
    EXPECT_EQ(p->GetPowerState(), PWR_S_UNKNOWN);
    // Without a sink the state still changes.
    const std::uint8_t open[2] = {0x00, 0x00};
    // The sink is optional: the report is accepted and the cover state stored, with no one to
    // tell.
    EXPECT_TRUE(p->OnStatus(open, 2, nullptr));
    EXPECT_EQ(p->GetCoverOpen(), 1);
}

TEST(PrinterStateTest, SnapshotIsNotChangedByLaterPropertyChanges) {
    auto p = MakeProperties(0, 0);
    CRecordingHook hook;
    p->SetPropertyNumber(PIDXPtr_RecLineChars, 42, hook, nullptr);
    p->SetCurrentRotation(PTR_RP_RIGHT90);
    // The snapshot has to be a copy of the values, so that work already queued with it is not
    // affected by properties changed later.
    const CPrinterState snapshot = p->Snapshot();
    p->SetPropertyNumber(PIDXPtr_RecLineChars, 32, hook, nullptr);
    // On the live properties this switches to double height, 48 dots with a spacing of 68. The
    // snapshot must keep 24 and 34.
    p->SetPropertyNumber(PIDXPtr_RecLineHeight, 30, hook, nullptr);
    EXPECT_EQ(snapshot.m_recLineChars, 42);
    EXPECT_EQ(snapshot.m_recLineHeight, 24);
    EXPECT_EQ(snapshot.m_recLineSpacing, 34);
    EXPECT_EQ(snapshot.m_characterSet, 850);
    EXPECT_EQ(snapshot.m_mapMode, PTR_MM_DOTS);
    EXPECT_EQ(snapshot.m_rotation, PTR_RP_RIGHT90);
    EXPECT_EQ(snapshot.m_fontState.GetSmallFont(), 1);
    // The parse font state starts at its default and does not take over the small font that the
    // station font state holds.
    EXPECT_EQ(snapshot.m_parseFontState, CPrinterFontState());
}

}  // namespace
}  // namespace svc
