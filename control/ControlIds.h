// How applications reach the OPOS Control Objects of this system: class ids, ProgIDs and the dispatch ids of
// the members whose ids are fixed. Create a Control Object with platform::CoCreateInstance (class id) or
// platform::CoCreateInstanceByProgID, take its IDispatch, and call its members by name (GetDispId and
// InvokeMethod, or control::CControlClient) or by these ids.
#pragma once

#include "platform/Com.h"

namespace control {

inline constexpr platform::CLSID kPOSPrinterControlClsid = {
    0xCCB90152, 0xB81E, 0x11D2, {0xAB, 0x74, 0x00, 0x40, 0x05, 0x4C, 0x37, 0x19}};
inline constexpr platform::CLSID kCashDrawerControlClsid = {
    0xCCB90042, 0xB81E, 0x11D2, {0xAB, 0x74, 0x00, 0x40, 0x05, 0x4C, 0x37, 0x19}};
inline constexpr const char16_t* kPOSPrinterControlProgId = u"OPOS.POSPrinter";
inline constexpr const char16_t* kCashDrawerControlProgId = u"OPOS.CashDrawer";

// Dispatch ids fixed for both Control Objects.
inline constexpr platform::DISPID kDispIdDeviceEnabled = 17;  ///< property, boolean
inline constexpr platform::DISPID kDispIdResultCode = 22;     ///< property get, long
inline constexpr platform::DISPID kDispIdClaimDevice = 32;    ///< (Timeout) -> long
inline constexpr platform::DISPID kDispIdClose = 35;          ///< () -> long
inline constexpr platform::DISPID kDispIdOpen = 37;           ///< (DeviceName) -> long
inline constexpr platform::DISPID kDispIdReleaseDevice = 38;  ///< () -> long
// CashDrawer.
inline constexpr platform::DISPID kDispIdOpenDrawer = 60;  ///< () -> long
// POSPrinter.
inline constexpr platform::DISPID kDispIdCharacterSet = 100;  ///< property, long
inline constexpr platform::DISPID kDispIdPrintNormal = 168;   ///< (Station, Data) -> long

}  // namespace control
