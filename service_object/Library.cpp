// Entry file of the TRWPrnSvc shared library; the exported entry points live in host/ (exports.map lists
// them: DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer).
