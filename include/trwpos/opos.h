/* OPOS constants of the POSPrinter and CashDrawer devices (C99 and C++), and the names of result codes. */
#ifndef TRWPOS_OPOS_H
#define TRWPOS_OPOS_H

#if defined(TRWPOS_BUILDING_LIBRARY)
#define TRWPOS_API __attribute__((visibility("default")))
#else
#define TRWPOS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (ResultCode, and the answer of every call). */
#define OPOS_SUCCESS 0
#define OPOS_E_CLOSED 101
#define OPOS_E_CLAIMED 102
#define OPOS_E_NOTCLAIMED 103
#define OPOS_E_NOSERVICE 104
#define OPOS_E_DISABLED 105
#define OPOS_E_ILLEGAL 106
#define OPOS_E_NOHARDWARE 107
#define OPOS_E_OFFLINE 108
#define OPOS_E_NOEXIST 109
#define OPOS_E_EXISTS 110
#define OPOS_E_FAILURE 111
#define OPOS_E_TIMEOUT 112
#define OPOS_E_BUSY 113
#define OPOS_E_EXTENDED 114

/* Extended result codes of the printer (ResultCodeExtended with OPOS_E_EXTENDED). */
#define OPOS_EPTR_COVER_OPEN 201
#define OPOS_EPTR_JRN_EMPTY 202
#define OPOS_EPTR_REC_EMPTY 203
#define OPOS_EPTR_SLP_EMPTY 204
#define OPOS_EPTR_SLP_FORM 205
#define OPOS_EPTR_TOOBIG 206
#define OPOS_EPTR_BADFORMAT 207

/* Device states (State). */
#define OPOS_S_CLOSED 1
#define OPOS_S_IDLE 2
#define OPOS_S_BUSY 3
#define OPOS_S_ERROR 4

/* Power reporting (PowerNotify, PowerState, StatusUpdate). */
#define OPOS_PN_DISABLED 0
#define OPOS_PN_ENABLED 1
#define OPOS_PS_UNKNOWN 2000
#define OPOS_PS_ONLINE 2001
#define OPOS_PS_OFF 2002
#define OPOS_PS_OFFLINE 2003
#define OPOS_PS_OFF_OFFLINE 2004
#define OPOS_SUE_POWER_ONLINE 2001
#define OPOS_SUE_POWER_OFF 2002
#define OPOS_SUE_POWER_OFFLINE 2003
#define OPOS_SUE_POWER_OFF_OFFLINE 2004

/* Error event: locus and the responses a handler answers. */
#define OPOS_EL_OUTPUT 1
#define OPOS_EL_INPUT 2
#define OPOS_EL_INPUT_DATA 3
#define OPOS_ER_RETRY 11
#define OPOS_ER_CLEAR 12
#define OPOS_ER_CONTINUEINPUT 13

/* CheckHealth levels. */
#define OPOS_CH_INTERNAL 1
#define OPOS_CH_EXTERNAL 2
#define OPOS_CH_INTERACTIVE 3

/* Printer stations. */
#define PTR_S_JOURNAL 1
#define PTR_S_RECEIPT 2
#define PTR_S_JOURNAL_RECEIPT 3
#define PTR_S_SLIP 4
#define PTR_S_JOURNAL_SLIP 5
#define PTR_S_RECEIPT_SLIP 6

/* Printer StatusUpdate values. */
#define PTR_SUE_COVER_OPEN 11
#define PTR_SUE_COVER_OK 12
#define PTR_SUE_JRN_EMPTY 21
#define PTR_SUE_JRN_NEAREMPTY 22
#define PTR_SUE_JRN_PAPEROK 23
#define PTR_SUE_REC_EMPTY 24
#define PTR_SUE_REC_NEAREMPTY 25
#define PTR_SUE_REC_PAPEROK 26
#define PTR_SUE_SLP_EMPTY 27
#define PTR_SUE_SLP_NEAREMPTY 28
#define PTR_SUE_SLP_PAPEROK 29
#define PTR_SUE_IDLE 1001

/* Cash drawer StatusUpdate values. */
#define CASH_SUE_DRAWERCLOSED 0
#define CASH_SUE_DRAWEROPEN 1

/* Printer: mapping modes, character sets, rotations, mark feeds, transactions, logos. */
#define PTR_MM_DOTS 1
#define PTR_MM_TWIPS 2
#define PTR_MM_ENGLISH 3
#define PTR_MM_METRIC 4
#define PTR_CS_UNICODE 997
#define PTR_CS_ASCII 998
#define PTR_CS_ANSI 999
#define PTR_RP_NORMAL 0x0001
#define PTR_RP_RIGHT90 0x0101
#define PTR_RP_LEFT90 0x0102
#define PTR_RP_ROTATE180 0x0103
#define PTR_RP_BARCODE 0x1000
#define PTR_RP_BITMAP 0x2000
#define PTR_MF_TO_TAKEUP 1
#define PTR_MF_TO_CUTTER 2
#define PTR_MF_TO_CURRENT_TOF 4
#define PTR_MF_TO_NEXT_TOF 8
#define PTR_TP_TRANSACTION 11
#define PTR_TP_NORMAL 12
#define PTR_L_TOP 1
#define PTR_L_BOTTOM 2

/* Printer: bitmaps and barcodes. */
#define PTR_BM_ASIS (-11)
#define PTR_BM_LEFT (-1)
#define PTR_BM_CENTER (-2)
#define PTR_BM_RIGHT (-3)
#define PTR_BMT_BMP 1
#define PTR_BMT_JPEG 2
#define PTR_BMT_GIF 3
#define PTR_BC_LEFT (-1)
#define PTR_BC_CENTER (-2)
#define PTR_BC_RIGHT (-3)
#define PTR_BC_TEXT_NONE (-11)
#define PTR_BC_TEXT_ABOVE (-12)
#define PTR_BC_TEXT_BELOW (-13)
#define PTR_BCS_UPCA 101
#define PTR_BCS_UPCE 102
#define PTR_BCS_JAN8 103
#define PTR_BCS_EAN8 103
#define PTR_BCS_JAN13 104
#define PTR_BCS_EAN13 104
#define PTR_BCS_TF 105
#define PTR_BCS_ITF 106
#define PTR_BCS_Codabar 107
#define PTR_BCS_Code39 108
#define PTR_BCS_Code93 109
#define PTR_BCS_Code128 110
#define PTR_BCS_PDF417 201

/* The constant's name of a result code ("OPOS_E_ILLEGAL"); with OPOS_E_EXTENDED the extended code's name
   ("OPOS_EPTR_REC_EMPTY") where it has one. A code without a name gives "OPOS_E_UNKNOWN". The text is
   static: never freed, valid for the life of the process. */
TRWPOS_API const char* trwpos_result_name(long result_code, long result_code_extended);

#ifdef __cplusplus
}
#endif

#endif /* TRWPOS_OPOS_H */
