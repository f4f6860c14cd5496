/* What an application written in C sees of the service object library: no header of this system is
 * included; the COM types and the runtime's entry points are declared here as the binary interface defines
 * them. The POSPrinter is created by ProgID through the runtime (which loads the library by the path that
 * its registration holds), opened on the printer entry given, claimed, enabled, and prints; ResultCode is
 * read through Invoke.
 *
 * usage: c_abi_test LIBRARY DEVICE_NAME */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <uchar.h>

typedef int32_t HRESULT;
/* 4 + 2 + 2 + 8 bytes make 16 with no padding, so whole ids can be compared with memcmp. */
typedef struct {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef char16_t* BSTR;

/* Four 16-bit fields put the union at offset 8. The rec member is not used here but is the widest:
   its two pointers give the structure the full size that the library expects when it reads or
   writes one, 24 bytes with 64-bit pointers. */
typedef struct {
    uint16_t vt, reserved1, reserved2, reserved3;
    union {
        int64_t llVal;
        int32_t lVal;
        int16_t boolVal;
        BSTR bstrVal;
        void* pdispVal;
        int32_t* plVal;
        BSTR* pbstrVal;
        struct {
            void* record;
            void* info;
        } rec;
    } u;
} VARIANT;

/* rgvarg holds the arguments last to first; CallLong does the reversing. */
typedef struct {
    VARIANT* rgvarg;
    int32_t* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
} DISPPARAMS;

typedef struct IDispatch IDispatch;
/* Methods are called by their position in this table, so the order and signatures are the
   contract: the three IUnknown methods first, then the four of IDispatch. Moving an entry would
   call a different function. */
typedef struct {
    HRESULT (*QueryInterface)(IDispatch*, const GUID*, void**);
    uint32_t (*AddRef)(IDispatch*);
    uint32_t (*Release)(IDispatch*);
    HRESULT (*GetTypeInfoCount)(IDispatch*, uint32_t*);
    HRESULT (*GetTypeInfo)(IDispatch*, uint32_t, uint32_t, void**);
    HRESULT (*GetIDsOfNames)(IDispatch*, const GUID*, char16_t**, uint32_t, uint32_t, int32_t*);
    HRESULT (*Invoke)(IDispatch*, int32_t, const GUID*, uint32_t, uint16_t, DISPPARAMS*, VARIANT*, void*, uint32_t*);
} IDispatchVtbl;
/* The table pointer must be the first member, since that is where the caller of a COM object looks
   for it. */
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

enum { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9 };
enum { DISPATCH_METHOD = 1 };

/* The runtime's C entry points. */
HRESULT CLSIDFromProgID(const char16_t* progId, GUID* clsid);
HRESULT CoCreateInstance(const GUID* clsid, void* outer, uint32_t context, const GUID* iid, void** out);
void CoFreeUnusedLibraries(void);
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

static const GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static const GUID IID_IDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID CLSID_POSPrinter = {0x6CADF162, 0x9216, 0x11CF, {0x93, 0xE4, 0x02, 0x80, 0x04, 0x0A, 0x00, 0x00}};

/* The application's callback object: the service object looks up its four callbacks by name at OpenService
 * and calls them with the events; this one accepts and ignores them. */
static const char16_t* const kCallbacks[] = {u"SODirectIO", u"SOError", u"SOOutputComplete", u"SOStatusUpdate"};

/* Stops at the end of a or at the first difference, then compares the characters there. A prefix
   is not equal: "SO" against "SOError" ends with a terminator against 'E'. */
static int SameText(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* Answers for IUnknown and IDispatch and clears the out pointer for other ids. The same static
   object serves both, so no reference has to be counted. */
static HRESULT SinkQueryInterface(IDispatch* self, const GUID* iid, void** out) {
    static const GUID unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    if (memcmp(iid, &unknown, sizeof *iid) != 0 && memcmp(iid, &IID_IDispatch, sizeof *iid) != 0) {
        *out = NULL;
        return (HRESULT)0x80004002u; /* E_NOINTERFACE */
    }
    *out = self;
    return 0;
}
/* The sink is a static object and is not freed, so the counts are fixed values; Release does not
   answer 0, which would mean that the object is gone. */
static uint32_t SinkAddRef(IDispatch* self) {
    (void)self;
    return 2;
}
static uint32_t SinkRelease(IDispatch* self) {
    (void)self;
    return 1;
}
static HRESULT SinkGetTypeInfoCount(IDispatch* self, uint32_t* count) {
    (void)self;
    *count = 0;
    return 0;
}
static HRESULT SinkGetTypeInfo(IDispatch* self, uint32_t index, uint32_t lcid, void** info) {
    (void)self;
    (void)index;
    (void)lcid;
    *info = NULL;
    return (HRESULT)0x80004001u; /* E_NOTIMPL */
}
static HRESULT SinkGetIDsOfNames(IDispatch* self, const GUID* iid, char16_t** names, uint32_t count, uint32_t lcid,
                                 int32_t* ids) {
    (void)self;
    (void)iid;
    (void)lcid;
    HRESULT hr = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ids[i] = -1;
        /* Only the first name is a member name; further ones would name its parameters, which this
           sink does not know, so they stay -1 and make the call fail. Ids are the table position
           plus one: "SOError" is at index 1 and gets 2. */
        for (int k = 0; i == 0 && k < 4; ++k)
            if (SameText(names[0], kCallbacks[k])) ids[0] = k + 1;
        if (ids[i] == -1) hr = (HRESULT)0x80020006u; /* DISP_E_UNKNOWNNAME */
    }
    return hr;
}
static int events = 0;
static HRESULT SinkInvoke(IDispatch* self, int32_t id, const GUID* iid, uint32_t lcid, uint16_t flags,
                          DISPPARAMS* params, VARIANT* result, void* excep, uint32_t* argErr) {
    (void)self;
    (void)iid;
    (void)lcid;
    (void)flags;
    (void)params;
    (void)result;
    (void)excep;
    (void)argErr;
    /* Accepts exactly the ids 1 to 4 that SinkGetIDsOfNames hands out. */
    if (id < 1 || id > 4) return (HRESULT)0x80020003u; /* DISP_E_MEMBERNOTFOUND */
    ++events;
    return 0;
}
/* The initialisers are positional and must stay in the order of IDispatchVtbl. */
static const IDispatchVtbl kSinkVtbl = {SinkQueryInterface, SinkAddRef,        SinkRelease, SinkGetTypeInfoCount,
                                        SinkGetTypeInfo,    SinkGetIDsOfNames, SinkInvoke};
static IDispatch sink = {&kSinkVtbl};

static int failures = 0;
/* A failed check is printed and counted but the program goes on, so one run can report several.
   The message arguments are evaluated only on failure, so dlerror() is called just when dlopen has
   failed. The do-while makes the macro a single statement. */
#define CHECK(cond, ...)                          \
    do {                                          \
        if (!(cond)) {                            \
            fprintf(stderr, "FAILED %s: ", #cond); \
            fprintf(stderr, __VA_ARGS__);         \
            fprintf(stderr, "\n");                \
            ++failures;                           \
        }                                         \
    } while (0)

/* Each byte becomes one UTF-16 unit, which suits ASCII names. The step through unsigned char keeps
   bytes above 0x7F from being sign-extended. Longer text is cut to size - 1 units, so size must be
   at least 1 to hold the terminator. */
static void Widen(const char* text, char16_t* out, size_t size) {
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i) out[i] = (char16_t)(unsigned char)text[i];
    out[i] = 0;
}

/* Calls a member by name with up to 3 arguments (declared order); answers the long result or -1. */
static long CallLong(IDispatch* object, const char16_t* name, VARIANT* args, uint32_t count) {
    /* The name is copied because GetIDsOfNames takes a pointer to writable characters. At most 63
       units fit before the terminator. */
    char16_t buffer[64];
    size_t n = 0;
    while (name[n] && n + 1 < 64) {
        buffer[n] = name[n];
        ++n;
    }
    buffer[n] = 0;
    char16_t* names[1] = {buffer};
    int32_t id = -1;
    HRESULT hr = object->lpVtbl->GetIDsOfNames(object, &IID_NULL, names, 1, 0x0800, &id);
    /* The thousands tell which step failed and the rest is the low byte of the code: an unknown
       name, 0x80020006, becomes -1006, while 0x80020003 from Invoke becomes -2003. */
    if (hr != 0) return -1000 - (hr & 0xFF);
    VARIANT reversed[3];
    /* With three arguments args[0] goes to reversed[2] and args[2] to reversed[0]. The array holds
       three, so count must not exceed that. The copies are shallow: strings and objects still
       belong to the caller. */
    for (uint32_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];
    DISPPARAMS params = {count ? reversed : NULL, NULL, count, 0};
    VARIANT result;
    VariantInit(&result);
    uint32_t argErr = 0;
    hr = object->lpVtbl->Invoke(object, id, &IID_NULL, 0x0400, DISPATCH_METHOD, &params, &result, NULL, &argErr);
    if (hr != 0) return -2000 - (hr & 0xFF);
    /* A member without a result leaves the variant empty and counts as 0; another type gives
       -3000, which no check in main expects. */
    long value = result.vt == VT_I4 ? result.u.lVal : (result.vt == VT_EMPTY ? 0 : -3000);
    VariantClear(&result);
    return value;
}

static VARIANT Long(int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.u.lVal = value;
    return v;
}

/* Stores the pointer without copying the text. The caller keeps ownership and frees the string
   once, so such a variant must not be cleared as well. */
static VARIANT String(BSTR value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.u.bstrVal = value;
    return v;
}

/* Exits with 2 for wrong usage, 1 when a check failed or no printer could be created, and 0
   otherwise. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: c_abi_test LIBRARY DEVICE_NAME\n");
        return 2;
    }
    /* The library exports its four entry points with C linkage. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    CHECK(library != NULL, "%s", dlerror());
    if (library) {
        const char* exports[] = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"};
        for (int i = 0; i < 4; ++i) CHECK(dlsym(library, exports[i]) != NULL, "%s", exports[i]);
        CHECK(dlsym(library, "_ZN4host11CPOSPrinter6CreateEv") == NULL, "C++ symbols are not exported");
        /* This handle served the export checks alone. It is closed before the printer is created,
           so the runtime has to load the library itself from the registered path. */
        dlclose(library);
    }

    GUID clsid;
    CHECK(CLSIDFromProgID(u"Tarnwick.OPOS.POSPrinter", &clsid) == 0, "ProgID lookup");
    CHECK(memcmp(&clsid, &CLSID_POSPrinter, sizeof clsid) == 0, "class id of the ProgID");
    IDispatch* printer = NULL;
    HRESULT hr = CoCreateInstance(&clsid, NULL, 1, &IID_IDispatch, (void**)&printer);
    CHECK(hr == 0 && printer != NULL, "CoCreateInstance answered 0x%08X", (unsigned)hr);
    /* Without an object there is nothing to call, so the run ends here instead of reporting each
       later step as failed. */
    if (!printer) return 1;

    char16_t device[256];
    Widen(argv[2], device, 256);
    BSTR deviceClass = SysAllocString(u"POSPrinter");
    BSTR deviceName = SysAllocString(device);
    BSTR text = SysAllocString(u"Printed from C\n");
    VARIANT open[3] = {String(deviceClass), String(deviceName), Long(0)};
    /* Long(0) above was just a placeholder; the third argument becomes the callback object, on
       which the four names are looked up. */
    open[2].vt = VT_DISPATCH;
    open[2].u.pdispVal = &sink;
    long rc = CallLong(printer, u"OpenService", open, 3);
    CHECK(rc == 0, "OpenService answered %ld", rc);
    /* OPOS requires this order: open, claim, enable, then print. */
    VARIANT claim[1] = {Long(1000)};
    rc = CallLong(printer, u"Claim", claim, 1);
    CHECK(rc == 0, "Claim answered %ld", rc);
    VARIANT enable[2] = {Long(3 /* PIDX_DeviceEnabled */), Long(1)};
    /* The answer is not checked here; the ResultCode read next tells whether enabling worked. */
    CallLong(printer, u"SetPropertyNumber", enable, 2);
    VARIANT resultCode[1] = {Long(6 /* PIDX_ResultCode */)};
    rc = CallLong(printer, u"GetPropertyNumber", resultCode, 1);
    CHECK(rc == 0, "ResultCode after enabling is %ld", rc);
    VARIANT print[2] = {Long(2 /* PTR_S_RECEIPT */), String(text)};
    rc = CallLong(printer, u"PrintNormal", print, 2);
    CHECK(rc == 0, "PrintNormal answered %ld", rc);
    rc = CallLong(printer, u"GetPropertyNumber", resultCode, 1);
    CHECK(rc == 0, "ResultCode after printing is %ld", rc);
    VARIANT side[1] = {Long(1)};
    rc = CallLong(printer, u"ChangePrintSide", side, 1);
    /* ResultCode was 0 after printing, so finding 106 both as the answer and in the property shows
       that a failing call updates ResultCode too. */
    CHECK(rc == 106, "ChangePrintSide answered %ld", rc);
    rc = CallLong(printer, u"GetPropertyNumber", resultCode, 1);
    CHECK(rc == 106, "ResultCode after ChangePrintSide is %ld", rc);
    rc = CallLong(printer, u"Close", NULL, 0);
    CHECK(rc == 0, "Close answered %ld", rc);

    /* The object is released before unused libraries are freed, since the library can be unloaded
       only when none of its objects is left. The strings were merely lent to the argument
       variants, so each is freed once here. */
    printer->lpVtbl->Release(printer);
    SysFreeString(deviceClass);
    SysFreeString(deviceName);
    SysFreeString(text);
    CoFreeUnusedLibraries();
    if (failures == 0) printf("c_abi_test: ok\n");
    return failures == 0 ? 0 : 1;
}
