// OPOS constants shared by the printer and cash drawer service objects (OPOS spellings and numbers).
#pragma once

namespace svc {

// Result codes.
inline constexpr long OPOS_SUCCESS = 0;
// Failures run from 101 to 114 without a gap and success is 0, so any nonzero result code here is
// a failure.
inline constexpr long OPOS_E_CLOSED = 101;
inline constexpr long OPOS_E_CLAIMED = 102;
inline constexpr long OPOS_E_NOTCLAIMED = 103;
inline constexpr long OPOS_E_NOSERVICE = 104;
inline constexpr long OPOS_E_DISABLED = 105;
inline constexpr long OPOS_E_ILLEGAL = 106;
inline constexpr long OPOS_E_NOHARDWARE = 107;
inline constexpr long OPOS_E_OFFLINE = 108;
inline constexpr long OPOS_E_NOEXIST = 109;
inline constexpr long OPOS_E_EXISTS = 110;
inline constexpr long OPOS_E_FAILURE = 111;
inline constexpr long OPOS_E_TIMEOUT = 112;
inline constexpr long OPOS_E_BUSY = 113;
// Says that the reason is in the separate extended result code, such as the OPOS_EPTR_ values 201
// to 207 below.
inline constexpr long OPOS_E_EXTENDED = 114;

// Extended result codes of the printer.
inline constexpr long OPOS_EPTR_COVER_OPEN = 201;
inline constexpr long OPOS_EPTR_JRN_EMPTY = 202;
inline constexpr long OPOS_EPTR_REC_EMPTY = 203;
inline constexpr long OPOS_EPTR_SLP_EMPTY = 204;
inline constexpr long OPOS_EPTR_SLP_FORM = 205;
inline constexpr long OPOS_EPTR_TOOBIG = 206;
inline constexpr long OPOS_EPTR_BADFORMAT = 207;

// Device states.
inline constexpr long OPOS_S_CLOSED = 1;
// States start at 1, so a zero-initialised variable holds none of them.
inline constexpr long OPOS_S_IDLE = 2;
inline constexpr long OPOS_S_BUSY = 3;
inline constexpr long OPOS_S_ERROR = 4;

// Power reporting.
inline constexpr long OPOS_PR_NONE = 0;
// OPOS_PR_ values grade what power reporting a device can do; OPOS_PN_ values switch the
// notification off or on.
inline constexpr long OPOS_PR_STANDARD = 1;
inline constexpr long OPOS_PR_ADVANCED = 2;
inline constexpr long OPOS_PN_DISABLED = 0;
inline constexpr long OPOS_PN_ENABLED = 1;
inline constexpr long OPOS_PS_UNKNOWN = 2000;
inline constexpr long OPOS_PS_ONLINE = 2001;
inline constexpr long OPOS_PS_OFF = 2002;
inline constexpr long OPOS_PS_OFFLINE = 2003;
inline constexpr long OPOS_PS_OFF_OFFLINE = 2004;
// The PWR_S_ names repeat the OPOS_PS_ numbers 2000 to 2004, so either spelling compares equal to
// the other; keep both sets in step.
inline constexpr long PWR_S_UNKNOWN = 2000;
inline constexpr long PWR_S_ONLINE = 2001;
inline constexpr long PWR_S_OFF = 2002;
inline constexpr long PWR_S_OFFLINE = 2003;
inline constexpr long PWR_S_OFF_OFFLINE = 2004;
// Same numbers as the matching power states: OPOS_PS_OFF and OPOS_SUE_POWER_OFF are both 2002, so
// a known state can be reported without conversion. The unknown state, 2000, has no event here.
inline constexpr long OPOS_SUE_POWER_ONLINE = 2001;
inline constexpr long OPOS_SUE_POWER_OFF = 2002;
inline constexpr long OPOS_SUE_POWER_OFFLINE = 2003;
inline constexpr long OPOS_SUE_POWER_OFF_OFFLINE = 2004;
inline constexpr long OPOS_SUE_UF_PROGRESS = 2100;

// Error locus and responses.
inline constexpr long OPOS_EL_OUTPUT = 1;
inline constexpr long OPOS_EL_INPUT = 2;
inline constexpr long OPOS_EL_INPUT_DATA = 3;
// Responses start at 11, clear of the locus values 1 to 3, so the two cannot be mistaken for each
// other by number.
inline constexpr long OPOS_ER_RETRY = 11;
inline constexpr long OPOS_ER_CLEAR = 12;
inline constexpr long OPOS_ER_CONTINUEINPUT = 13;

// CheckHealth levels.
inline constexpr long OPOS_CH_INTERNAL = 1;
inline constexpr long OPOS_CH_EXTERNAL = 2;
inline constexpr long OPOS_CH_INTERACTIVE = 3;

// Printer stations.
inline constexpr long PTR_S_JOURNAL = 1;
inline constexpr long PTR_S_RECEIPT = 2;
// Stations are bits, and a pair is their sum: journal 1 + receipt 2 = 3, journal 1 + slip 4 = 5,
// receipt 2 + slip 4 = 6.
inline constexpr long PTR_S_JOURNAL_RECEIPT = 3;
inline constexpr long PTR_S_SLIP = 4;
inline constexpr long PTR_S_JOURNAL_SLIP = 5;
inline constexpr long PTR_S_RECEIPT_SLIP = 6;

// Printer StatusUpdate values.
inline constexpr long PTR_SUE_COVER_OPEN = 11;
inline constexpr long PTR_SUE_COVER_OK = 12;
// Paper events come in threes, ordered empty, near empty, OK. Receipt values are the journal ones
// plus 3 and slip values plus 6: empty is 21, 24 and 27.
inline constexpr long PTR_SUE_JRN_EMPTY = 21;
inline constexpr long PTR_SUE_JRN_NEAREMPTY = 22;
inline constexpr long PTR_SUE_JRN_PAPEROK = 23;
inline constexpr long PTR_SUE_REC_EMPTY = 24;
inline constexpr long PTR_SUE_REC_NEAREMPTY = 25;
inline constexpr long PTR_SUE_REC_PAPEROK = 26;
inline constexpr long PTR_SUE_SLP_EMPTY = 27;
inline constexpr long PTR_SUE_SLP_NEAREMPTY = 28;
inline constexpr long PTR_SUE_SLP_PAPEROK = 29;
inline constexpr long PTR_SUE_IDLE = 1001;

// Cash drawer StatusUpdate values.
inline constexpr long CASH_SUE_DRAWERCLOSED = 0;
// Closed is 0, so a zero status value is a real drawer event and cannot stand for "nothing to
// report".
inline constexpr long CASH_SUE_DRAWEROPEN = 1;

// Printer: mapping modes, character set capability, error levels, rotations, cartridges, colours.
inline constexpr long PTR_MM_DOTS = 1;
// The mode sets the unit of distances: one inch is 1440 in twips, 1000 in English and 2540 in
// metric units, while dots depend on the printer's resolution.
inline constexpr long PTR_MM_TWIPS = 2;
inline constexpr long PTR_MM_ENGLISH = 3;
inline constexpr long PTR_MM_METRIC = 4;
inline constexpr long PTR_CCS_ALPHA = 1;
inline constexpr long PTR_CCS_ASCII = 998;
inline constexpr long PTR_CCS_KANJI = 10;
// The numbers do not rank the capabilities, as Unicode is 997 and ASCII 998; test for equality.
inline constexpr long PTR_CCS_UNICODE = 997;
// Severity of an error, not its locus: OPOS_EL_ uses 1 to 3 as well, with other meanings.
inline constexpr long PTR_EL_NONE = 1;
inline constexpr long PTR_EL_RECOVERABLE = 2;
inline constexpr long PTR_EL_FATAL = 3;
inline constexpr long PTR_RP_NORMAL = 0x0001;
// Compare rotations as whole values, not bit by bit: 0x0101 | 0x0102 is 0x0103, which is the 180
// degree rotation.
inline constexpr long PTR_RP_RIGHT90 = 0x0101;
inline constexpr long PTR_RP_LEFT90 = 0x0102;
inline constexpr long PTR_RP_ROTATE180 = 0x0103;
// Bar code and bitmap are single bits added to a rotation: 0x0101 | 0x1000 = 0x1101, and masking
// with 0x0FFF gives 0x0101 back.
inline constexpr long PTR_RP_BARCODE = 0x1000;
inline constexpr long PTR_RP_BITMAP = 0x2000;
inline constexpr long PTR_CART_UNKNOWN = 0x01000000;
inline constexpr long PTR_CART_OK = 0x10000000;
inline constexpr long PTR_COLOR_PRIMARY = 0x00000001;
inline constexpr long PTR_MF_TO_TAKEUP = 1;
// One bit each, so a mask can hold several: cutter 2 | next top of form 8 = 10.
inline constexpr long PTR_MF_TO_CUTTER = 2;
inline constexpr long PTR_MF_TO_CURRENT_TOF = 4;
inline constexpr long PTR_MF_TO_NEXT_TOF = 8;

// Printer: transactions, logos, bitmaps, barcodes.
inline constexpr long PTR_TP_TRANSACTION = 11;
inline constexpr long PTR_TP_NORMAL = 12;
inline constexpr long PTR_L_TOP = 1;
inline constexpr long PTR_L_BOTTOM = 2;
inline constexpr long PTR_BM_ASIS = -11;
// Alignments are negative so that the same parameter can also carry a distance from the left edge
// as a non-negative number.
inline constexpr long PTR_BM_LEFT = -1;
inline constexpr long PTR_BM_CENTER = -2;
inline constexpr long PTR_BM_RIGHT = -3;
inline constexpr long PTR_BC_LEFT = -1;
inline constexpr long PTR_BC_CENTER = -2;
inline constexpr long PTR_BC_RIGHT = -3;
// Text positions share numbers with other sets (-11 is also PTR_BM_ASIS), so only the parameter
// tells them apart.
inline constexpr long PTR_BC_TEXT_NONE = -11;
inline constexpr long PTR_BC_TEXT_ABOVE = -12;
inline constexpr long PTR_BC_TEXT_BELOW = -13;
inline constexpr long PTR_BCS_UPCA = 101;
inline constexpr long PTR_BCS_UPCE = 102;
inline constexpr long PTR_BCS_JAN8 = 103;
// JAN and EAN names share a value, 103 here and 104 below, so a switch may list only one name of
// each pair.
inline constexpr long PTR_BCS_EAN8 = 103;
inline constexpr long PTR_BCS_JAN13 = 104;
inline constexpr long PTR_BCS_EAN13 = 104;
inline constexpr long PTR_BCS_TF = 105;
inline constexpr long PTR_BCS_ITF = 106;
inline constexpr long PTR_BCS_Codabar = 107;
inline constexpr long PTR_BCS_Code39 = 108;
inline constexpr long PTR_BCS_Code93 = 109;
inline constexpr long PTR_BCS_Code128 = 110;
// Two-dimensional symbologies start at 201, apart from the linear ones at 101 to 110. The
// printer's extended result codes also use 201 to 207.
inline constexpr long PTR_BCS_PDF417 = 201;
inline constexpr long PTR_BCS_MAXICODE = 202;
inline constexpr long PTR_BCS_DATAMATRIX = 203;
inline constexpr long PTR_BCS_QRCODE = 204;
inline constexpr long PTR_BCS_UQRCODE = 205;
inline constexpr long PTR_BCS_AZTEC = 206;
inline constexpr long PTR_BCS_UPDF417 = 207;

}  // namespace svc
