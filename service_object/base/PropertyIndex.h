// Property indexes (PIDX) of GetPropertyNumber, SetPropertyNumber, GetPropertyString and SetPropertyString.
#pragma once

namespace svc {

// Common numeric properties.
inline constexpr long PIDX_Claimed = 1;
// The OPOS Control Object passes these numbers to the service object, so each value is part of the
// interface: renumbering or reusing one makes a caller reach a different property without any
// compile error.
inline constexpr long PIDX_DataEventEnabled = 2;
// Like Claimed, this is held in CCommonProperties as a bit of the flag word (0x2 for Claimed, 0x4
// here) and not as a number of its own; StateCheck tests both.
inline constexpr long PIDX_DeviceEnabled = 3;
inline constexpr long PIDX_FreezeEvents = 4;
inline constexpr long PIDX_OutputID = 5;
// SetResult stores this together with the extended code below; a call that names no extended value
// puts the extended one back to 0.
inline constexpr long PIDX_ResultCode = 6;
inline constexpr long PIDX_ResultCodeExtended = 7;
inline constexpr long PIDX_ServiceObjectVersion = 8;
inline constexpr long PIDX_State = 9;
inline constexpr long PIDX_AutoDisable = 10;
inline constexpr long PIDX_BinaryConversion = 11;
inline constexpr long PIDX_DataCount = 12;
inline constexpr long PIDX_PowerNotify = 13;
// Starts as PWR_S_UNKNOWN after ResetCommon. ValidateData in the output front end refuses with
// OPOS_E_OFFLINE while the value lies between PWR_S_OFF and PWR_S_OFF_OFFLINE.
inline constexpr long PIDX_PowerState = 14;

// Common capabilities.
inline constexpr long PIDX_CapPowerReporting = 501;
// Capabilities are numbered 500 above the start of their block, 501 onwards here and 8501 onwards
// for the printer, which leaves the numbers below them to the plain properties.
inline constexpr long PIDX_CapStatisticsReporting = 502;
inline constexpr long PIDX_CapUpdateStatistics = 503;
inline constexpr long PIDX_CapCompareFirmwareVersion = 504;
inline constexpr long PIDX_CapUpdateFirmware = 505;

// Common strings.
inline constexpr long PIDX_CheckHealthText = 1000001;
// Strings lie 1000000 above the numeric indexes, so the two kinds cannot be confused: 1000002 is
// the second string, while 2 is DataEventEnabled. The values need more than 16 bits, which long
// provides.
inline constexpr long PIDX_DeviceDescription = 1000002;
inline constexpr long PIDX_DeviceName = 1000003;
// These four strings are also keys of the text map in CCommonProperties, where the spare texts use
// negative keys that cannot meet a PIDX, since those are all positive.
inline constexpr long PIDX_ServiceObjectDescription = 1000004;

// Printer numeric properties.
inline constexpr long PIDXPtr_AsyncMode = 8001;
// Printer indexes start at 8001, apart from the common ones, so both can share one switch or map:
// 8002 here and 2 above are different properties. The value is kept with the common properties as
// the code page, 437 by default.
inline constexpr long PIDXPtr_CharacterSet = 8002;
inline constexpr long PIDXPtr_CoverOpen = 8003;
inline constexpr long PIDXPtr_ErrorStation = 8004;
inline constexpr long PIDXPtr_FlagWhenIdle = 8005;
inline constexpr long PIDXPtr_JrnEmpty = 8006;
inline constexpr long PIDXPtr_JrnLetterQuality = 8007;
inline constexpr long PIDXPtr_JrnLineChars = 8008;
inline constexpr long PIDXPtr_JrnLineHeight = 8009;
inline constexpr long PIDXPtr_JrnLineSpacing = 8010;
inline constexpr long PIDXPtr_JrnLineWidth = 8011;
inline constexpr long PIDXPtr_JrnNearEnd = 8012;
// The output front end uses this mode together with a barcode's height when it bounds the height
// of a linear or PDF417 symbol.
inline constexpr long PIDXPtr_MapMode = 8013;
inline constexpr long PIDXPtr_RecEmpty = 8014;
inline constexpr long PIDXPtr_RecLetterQuality = 8015;
inline constexpr long PIDXPtr_RecLineChars = 8016;
inline constexpr long PIDXPtr_RecLineHeight = 8017;
inline constexpr long PIDXPtr_RecLineSpacing = 8018;
inline constexpr long PIDXPtr_RecLinesToPaperCut = 8019;
// SetBitmap takes the receipt's line width as an upper bound that is itself excluded; for the slip
// it reads PIDXPtr_SlpLineWidth in the same way.
inline constexpr long PIDXPtr_RecLineWidth = 8020;
inline constexpr long PIDXPtr_RecNearEnd = 8021;
inline constexpr long PIDXPtr_RecSidewaysMaxChars = 8022;
inline constexpr long PIDXPtr_RecSidewaysMaxLines = 8023;
inline constexpr long PIDXPtr_SlpEmpty = 8024;
inline constexpr long PIDXPtr_SlpLetterQuality = 8025;
inline constexpr long PIDXPtr_SlpLineChars = 8026;
inline constexpr long PIDXPtr_SlpLineHeight = 8027;
inline constexpr long PIDXPtr_SlpLinesNearEndToEnd = 8028;
inline constexpr long PIDXPtr_SlpLineSpacing = 8029;
inline constexpr long PIDXPtr_SlpLineWidth = 8030;
inline constexpr long PIDXPtr_SlpMaxLines = 8031;
inline constexpr long PIDXPtr_SlpNearEnd = 8032;
inline constexpr long PIDXPtr_SlpSidewaysMaxChars = 8033;
inline constexpr long PIDXPtr_SlpSidewaysMaxLines = 8034;
// The alphabetical run ends with 8034, and from here on the position follows the number. Sorting
// the lines would do no harm, but handing out the numbers afresh in sorted order would.
inline constexpr long PIDXPtr_ErrorLevel = 8035;
inline constexpr long PIDXPtr_RotateSpecial = 8036;
inline constexpr long PIDXPtr_CartridgeNotify = 8037;
inline constexpr long PIDXPtr_JrnCartridgeState = 8038;
inline constexpr long PIDXPtr_JrnCurrentCartridge = 8039;
inline constexpr long PIDXPtr_RecCartridgeState = 8040;
inline constexpr long PIDXPtr_RecCurrentCartridge = 8041;
inline constexpr long PIDXPtr_SlpPrintSide = 8042;
inline constexpr long PIDXPtr_SlpCartridgeState = 8043;
inline constexpr long PIDXPtr_SlpCurrentCartridge = 8044;
inline constexpr long PIDXPtr_MapCharacterSet = 8045;
inline constexpr long PIDXPtr_PageModeDescriptor = 8046;
inline constexpr long PIDXPtr_PageModeHorizontalPosition = 8047;
inline constexpr long PIDXPtr_PageModePrintDirection = 8048;
inline constexpr long PIDXPtr_PageModeStation = 8049;
inline constexpr long PIDXPtr_PageModeVerticalPosition = 8050;

// Printer capabilities.
inline constexpr long PIDXPtr_CapConcurrentJrnRec = 8501;
inline constexpr long PIDXPtr_CapConcurrentJrnSlp = 8502;
inline constexpr long PIDXPtr_CapConcurrentRecSlp = 8503;
inline constexpr long PIDXPtr_CapCoverSensor = 8504;
inline constexpr long PIDXPtr_CapJrn2Color = 8505;
inline constexpr long PIDXPtr_CapJrnBold = 8506;
inline constexpr long PIDXPtr_CapJrnDhigh = 8507;
inline constexpr long PIDXPtr_CapJrnDwide = 8508;
inline constexpr long PIDXPtr_CapJrnDwideDhigh = 8509;
inline constexpr long PIDXPtr_CapJrnEmptySensor = 8510;
inline constexpr long PIDXPtr_CapJrnItalic = 8511;
inline constexpr long PIDXPtr_CapJrnNearEndSensor = 8512;
inline constexpr long PIDXPtr_CapJrnPresent = 8513;
inline constexpr long PIDXPtr_CapJrnUnderline = 8514;
inline constexpr long PIDXPtr_CapRec2Color = 8515;
inline constexpr long PIDXPtr_CapRecBarCode = 8516;
inline constexpr long PIDXPtr_CapRecBitmap = 8517;
inline constexpr long PIDXPtr_CapRecBold = 8518;
inline constexpr long PIDXPtr_CapRecDhigh = 8519;
inline constexpr long PIDXPtr_CapRecDwide = 8520;
inline constexpr long PIDXPtr_CapRecDwideDhigh = 8521;
inline constexpr long PIDXPtr_CapRecEmptySensor = 8522;
inline constexpr long PIDXPtr_CapRecItalic = 8523;
inline constexpr long PIDXPtr_CapRecLeft90 = 8524;
inline constexpr long PIDXPtr_CapRecNearEndSensor = 8525;
inline constexpr long PIDXPtr_CapRecPapercut = 8526;
inline constexpr long PIDXPtr_CapRecPresent = 8527;
inline constexpr long PIDXPtr_CapRecRight90 = 8528;
inline constexpr long PIDXPtr_CapRecRotate180 = 8529;
inline constexpr long PIDXPtr_CapRecStamp = 8530;
inline constexpr long PIDXPtr_CapRecUnderline = 8531;
inline constexpr long PIDXPtr_CapSlp2Color = 8532;
inline constexpr long PIDXPtr_CapSlpBarCode = 8533;
inline constexpr long PIDXPtr_CapSlpBitmap = 8534;
inline constexpr long PIDXPtr_CapSlpBold = 8535;
inline constexpr long PIDXPtr_CapSlpDhigh = 8536;
inline constexpr long PIDXPtr_CapSlpDwide = 8537;
inline constexpr long PIDXPtr_CapSlpDwideDhigh = 8538;
inline constexpr long PIDXPtr_CapSlpEmptySensor = 8539;
inline constexpr long PIDXPtr_CapSlpFullslip = 8540;
inline constexpr long PIDXPtr_CapSlpItalic = 8541;
inline constexpr long PIDXPtr_CapSlpLeft90 = 8542;
inline constexpr long PIDXPtr_CapSlpNearEndSensor = 8543;
inline constexpr long PIDXPtr_CapSlpPresent = 8544;
inline constexpr long PIDXPtr_CapSlpRight90 = 8545;
inline constexpr long PIDXPtr_CapSlpRotate180 = 8546;
inline constexpr long PIDXPtr_CapSlpUnderline = 8547;
// The alphabetical run of the capabilities ends at 8547 in the same way, so this one stands here
// and not ahead of CapConcurrentJrnRec.
inline constexpr long PIDXPtr_CapCharacterSet = 8548;
inline constexpr long PIDXPtr_CapTransaction = 8549;
inline constexpr long PIDXPtr_CapJrnCartridgeSensor = 8550;
inline constexpr long PIDXPtr_CapJrnColor = 8551;
inline constexpr long PIDXPtr_CapRecCartridgeSensor = 8552;
inline constexpr long PIDXPtr_CapRecColor = 8553;
// MarkFeed refuses with OPOS_E_ILLEGAL while this number is 0.
inline constexpr long PIDXPtr_CapRecMarkFeed = 8554;
inline constexpr long PIDXPtr_CapSlpBothSidesPrint = 8555;
inline constexpr long PIDXPtr_CapSlpCartridgeSensor = 8556;
inline constexpr long PIDXPtr_CapSlpColor = 8557;
inline constexpr long PIDXPtr_CapMapCharacterSet = 8558;
inline constexpr long PIDXPtr_CapConcurrentPageMode = 8559;
inline constexpr long PIDXPtr_CapRecPageMode = 8560;
inline constexpr long PIDXPtr_CapSlpPageMode = 8561;

// Printer strings.
inline constexpr long PIDXPtr_CharacterSetList = 1008001;
// The printer's strings combine both offsets, 1000000 for a string and 8000 for the printer, so
// 1008002 is the printer's second string.
inline constexpr long PIDXPtr_JrnLineCharsList = 1008002;
inline constexpr long PIDXPtr_RecLineCharsList = 1008003;
inline constexpr long PIDXPtr_SlpLineCharsList = 1008004;
inline constexpr long PIDXPtr_ErrorString = 1008005;
inline constexpr long PIDXPtr_FontTypefaceList = 1008006;
inline constexpr long PIDXPtr_RecBarCodeRotationList = 1008007;
inline constexpr long PIDXPtr_SlpBarCodeRotationList = 1008008;
inline constexpr long PIDXPtr_RecBitmapRotationList = 1008009;
inline constexpr long PIDXPtr_SlpBitmapRotationList = 1008010;
inline constexpr long PIDXPtr_PageModeArea = 1008011;
inline constexpr long PIDXPtr_PageModePrintArea = 1008012;

}  // namespace svc
