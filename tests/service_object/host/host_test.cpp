// The service object library through its exports and the creation path: registration, class objects,
// object counting and both dispatch surfaces called by name.
#include <cstring>
#include <deque>

#include "HostTest.h"
#include "control/ControlObject.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"

namespace host::testing {
namespace {

using platform::BStr;
using platform::HRESULT;
using platform::VARIANT;

// The program ids and class ids are used as strings and also as pointers: later tests compare them
// by address to tell the printer from the drawer. That works as long as each value is passed on as
// the same constant and not as a copy of its text.
constexpr const char16_t* kPrinterProgId = u"Tarnwick.OPOS.POSPrinter";
constexpr const char16_t* kDrawerProgId = u"Tarnwick.OPOS.KT5500CD";
constexpr const char16_t* kPrinterClsid = u"{6CADF162-9216-11CF-93E4-0280040A0000}";
constexpr const char16_t* kDrawerClsid = u"{BDD8B278-7DB6-4DFA-A53D-54B65FF52C78}";

// The parse result is dereferenced without a check, so the text must be a well-formed class id in
// braces.
platform::GUID Guid(const char16_t* text) {
    return *platform::GuidFromString(text);
}

// Gives nullopt when the key cannot be opened, so a test can tell a key that is gone from one that
// holds the wrong text.
std::optional<std::u16string> DefaultValue(const std::u16string& path) {
    platform::RegistryKey key;
    if (key.Open(platform::HKEY_CLASSES_ROOT, path) != platform::ERROR_SUCCESS) return std::nullopt;
    return key.QueryString(u"");
}

using HostRegistrationTest = CHostTest;

// The fixture has already registered the library when the body starts, so the keys are read first,
// then removed and read again.
TEST_F(HostRegistrationTest, WritesTheClassKeysWithTheLibraryPathAndNoThreadingModel) {
    // The registry holds UTF-16 text while the fixture keeps the path as UTF-8, so it is converted
    // once for both InProcServer32 rows.
    const std::u16string library = platform::Utf8ToUtf16(m_libraryPath);
    // Five keys for each class with their default values. The two directions must agree: the
    // program id leads to the class id through its CLSID subkey, and the class id leads back
    // through its ProgID subkey. The same table serves the check after unregistering.
    const struct {
        std::u16string key;
        std::u16string value;
    } expected[] = {
        {kPrinterProgId, kPrinterProgId},
        {std::u16string(kPrinterProgId) + u"\\CLSID", kPrinterClsid},
        {std::u16string(u"CLSID\\") + kPrinterClsid, kPrinterProgId},
        {std::u16string(u"CLSID\\") + kPrinterClsid + u"\\ProgID", kPrinterProgId},
        {std::u16string(u"CLSID\\") + kPrinterClsid + u"\\InProcServer32", library},
        {kDrawerProgId, kDrawerProgId},
        {std::u16string(kDrawerProgId) + u"\\CLSID", kDrawerClsid},
        {std::u16string(u"CLSID\\") + kDrawerClsid, kDrawerProgId},
        {std::u16string(u"CLSID\\") + kDrawerClsid + u"\\ProgID", kDrawerProgId},
        {std::u16string(u"CLSID\\") + kDrawerClsid + u"\\InProcServer32", library},
    };
    // A missing key compares as nullopt against the text, so it fails here just as a wrong value
    // does, and the key's name is printed.
    for (const auto& e : expected) EXPECT_EQ(DefaultValue(e.key), e.value) << platform::Utf16ToUtf8(e.key);
    for (const char16_t* clsid : {kPrinterClsid, kDrawerClsid}) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Open(platform::HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + clsid + u"\\InProcServer32"),
                  platform::ERROR_SUCCESS);
        const std::vector<platform::RegistryValue> values = key.EnumValues();
        // This has to be an ASSERT, because the next check indexes the first value.
        ASSERT_EQ(values.size(), 1u) << "only the default value, no ThreadingModel";
        EXPECT_TRUE(values[0].name.empty());
        EXPECT_TRUE(key.EnumSubKeys().empty());
    }

    ASSERT_EQ(m_unregister(), platform::S_OK);
    // Every key written by registration has to be gone, the parent keys as well as their subkeys.
    for (const auto& e : expected) EXPECT_FALSE(DefaultValue(e.key)) << platform::Utf16ToUtf8(e.key);
    // A second unregistration finds nothing to remove and says so with an error instead of S_OK.
    EXPECT_EQ(m_unregister(), platform::REGDB_E_CLASSNOTREG);
}

// A store that cannot be written makes registration fail instead of reporting success, and leaves nothing
// half written.
TEST_F(HostRegistrationTest, ReportsAKeyThatCannotBeWritten) {
    // Starting from an unregistered library means that any key found below was written by the
    // failed attempt itself.
    ASSERT_EQ(m_unregister(), platform::S_OK);
    for (const char* fault : {"readonly", "full"}) {
        ASSERT_TRUE(platform::InjectRegistryFault(fault, -1));
        EXPECT_TRUE(platform::FAILED(m_register())) << fault;
        // The fault is lifted before the keys are read back, so the lookups run on a working store
        // and the next round starts with its own fault alone.
        platform::ClearRegistryFaults();
        // One key of each class is sampled, so a registration that fails at the second class and
        // leaves the first behind is noticed too.
        EXPECT_FALSE(DefaultValue(kPrinterProgId)) << fault;
        EXPECT_FALSE(DefaultValue(std::u16string(u"CLSID\\") + kDrawerClsid)) << fault;
    }
    // The same call succeeds once the store works again, so the failed attempts left nothing that
    // blocks a later registration.
    EXPECT_EQ(m_register(), platform::S_OK);
}

using HostClassObjectTest = CHostTest;

// Two things keep the library loaded: live objects and server locks. Each is raised and dropped on
// its own, so a count that fails to return to zero can be placed.
TEST_F(HostClassObjectTest, CountsObjectsAndLocksForUnloading) {
    EXPECT_EQ(m_canUnloadNow(), platform::S_OK);
    {
        platform::ComPtr<platform::IDispatch> printer = Create(kPrinterProgId);
        ASSERT_TRUE(printer);
        platform::ComPtr<platform::IDispatch> second = printer;  // a second reference to the same object
        // Only one of two references goes away here. The count is of objects, not of smart
        // pointers, and the object lives on through the second one.
        printer.Reset();
        EXPECT_EQ(m_canUnloadNow(), platform::S_FALSE);
        // This call unloads the servers that report S_OK from their unload query, so the loaded
        // count shows whether the S_FALSE above is honoured.
        platform::CoFreeUnusedLibraries();
        EXPECT_EQ(platform::LoadedServerCount(), 1u) << "a library with a live object stays loaded";
    }
    // The second reference ended with the block, and with it the only object.
    EXPECT_EQ(m_canUnloadNow(), platform::S_OK);

    platform::ComPtr<platform::IClassFactory> factory;
    // The class object comes through the platform's loader and not from the export directly, so
    // that the loader's own list of servers takes part in the unload below.
    ASSERT_EQ(platform::CoGetClassObject(Guid(kDrawerClsid), platform::IID_IClassFactory,
                                         reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
              platform::S_OK);
    ASSERT_EQ(factory->LockServer(platform::TRUE_), platform::S_OK);
    EXPECT_EQ(m_canUnloadNow(), platform::S_FALSE);
    ASSERT_EQ(factory->LockServer(platform::FALSE_), platform::S_OK);
    // The factory reference is still held at this point, so S_OK also shows that a class object
    // alone does not count against unloading; only LockServer does.
    EXPECT_EQ(m_canUnloadNow(), platform::S_OK);
    // The factory must be released before the library goes, since its Release runs code inside
    // that library.
    factory.Reset();
    platform::CoFreeUnusedLibraries();
    EXPECT_EQ(platform::LoadedServerCount(), 0u);
}

TEST_F(HostClassObjectTest, RefusesUnknownClassesAggregationAndForeignInterfaces) {
    // The pointer starts as a non-null dummy, so finding null afterwards proves that the failing
    // call cleared it. The same trick is used for the other out pointers below.
    void* out = reinterpret_cast<void*>(1);
    const platform::GUID unknown = Guid(u"{00000000-1111-2222-3333-444444444444}");
    EXPECT_EQ(m_getClassObject(&unknown, &platform::IID_IClassFactory, &out), platform::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    for (const char16_t* clsid : {kPrinterClsid, kDrawerClsid}) {
        const platform::GUID id = Guid(clsid);
        // A raw pointer, so the reference has to be given back by hand further down; a forgotten
        // one would not be released at the end of the loop.
        platform::IClassFactory* factory = nullptr;
        ASSERT_EQ(m_getClassObject(&id, &platform::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  platform::S_OK);
        // Any live object will do as the outer one, since a non-null outer pointer is what makes
        // the request an aggregation.
        platform::ComPtr<platform::IDispatch> outer = Create(kDrawerProgId);
        void* object = reinterpret_cast<void*>(1);
        // IUnknown is the one interface COM allows to be asked for when aggregating, so the
        // refusal here can only be about aggregation and not about the interface.
        EXPECT_EQ(factory->CreateInstance(outer.Get(), platform::IID_IUnknown, &object),
                  platform::CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
        outer.Reset();

        platform::ComPtr<platform::IDispatch> dispatch;
        ASSERT_EQ(factory->CreateInstance(nullptr, platform::IID_IDispatch,
                                          reinterpret_cast<void**>(dispatch.ReleaseAndGetAddressOf())),
                  platform::S_OK);
        // The factory goes first while the object it made stays in use, so the queries below also
        // show that an instance does not depend on the class object.
        factory->Release();
        // The comparison is between pointers, not texts. It holds because the loop runs over the
        // very constants named here. The chosen id is the class's own interface, which differs
        // between printer and drawer.
        const platform::IID own = Guid(clsid == kPrinterClsid ? u"{6CADF161-9216-11CF-93E4-0280040A0000}"
                                                               : u"{D68EBAAF-B301-4C3E-AD58-3D510DEBEAE6}");
        // The own interface is answered beside the two standard ones, so a client that asks for it
        // by id gets the object without going through IDispatch.
        for (const platform::IID& iid : {platform::IID_IUnknown, platform::IID_IDispatch, own}) {
            platform::ComPtr<platform::IUnknown> unknownRef;
            EXPECT_EQ(dispatch.As(iid, &unknownRef), platform::S_OK);
        }
        platform::ComPtr<platform::IUnknown> none;
        // IClassFactory belongs to the class object, so an instance has to refuse it.
        EXPECT_EQ(dispatch.As(platform::IID_IClassFactory, &none), platform::E_NOINTERFACE);
        platform::UINT count = 0;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), platform::S_OK);
        // The object announces one type description, yet fetching it fails with
        // TYPE_E_LIBNOTREGISTERED and a null pointer. A caller has to check the fetch and cannot
        // rely on the count.
        EXPECT_EQ(count, 1u);
        platform::ITypeInfo* info = reinterpret_cast<platform::ITypeInfo*>(1);
        EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), platform::TYPE_E_LIBNOTREGISTERED);
        EXPECT_EQ(info, nullptr);
    }
    // All references taken in the loop have ended by now, so an object leaked by a refused or a
    // successful creation would show here as S_FALSE.
    EXPECT_EQ(m_canUnloadNow(), platform::S_OK);
}

using HostCreationPathTest = CHostTest;

// Each row breaks the creation path at a different step, and each step must give its own error
// code and a message that names the cause.
TEST_F(HostCreationPathTest, GivesClearErrorsForBrokenRegistrations) {
    // Writes only the InProcServer32 key, which is enough for creation by class id. An ASSERT that
    // fails in here leaves the lambda only, so the loop below would still go on to its checks.
    auto registerClass = [](const char16_t* clsid, const std::string& path) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + clsid + u"\\InProcServer32"),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(u"", platform::Utf8ToUtf16(path)), platform::ERROR_SUCCESS);
    };
    const std::string missing = (m_dir / "gone" / "libMissing.so").string();
    // A real shared library that loads but has no DllGetClassObject export. The canonical call
    // throws if the file does not exist, which keeps this case from turning into the
    // missing-library one.
    const std::string notAServer = std::filesystem::canonical(TRW_PLATFORM_LIBRARY).string();
    // In order: the file is missing, the file is no server, the server does not know the class,
    // and the class was never registered. The detail is a part of the message that must appear,
    // such as the path itself for the missing file.
    const struct {
        const char16_t* clsid;
        std::string path;
        HRESULT expected;
        std::string detail;
    } cases[] = {
        {u"{10000000-0000-0000-0000-000000000001}", missing, platform::CO_E_DLLNOTFOUND, missing},
        {u"{10000000-0000-0000-0000-000000000002}", notAServer, platform::CO_E_ERRORINDLL, "DllGetClassObject"},
        {u"{10000000-0000-0000-0000-000000000003}", m_libraryPath, platform::CLASS_E_CLASSNOTAVAILABLE, "refused"},
        {u"{10000000-0000-0000-0000-000000000004}", "", platform::REGDB_E_CLASSNOTREG, "not registered"},
    };
    for (const auto& c : cases) {
        // The row without a path skips registration, which is what makes it the unregistered
        // class.
        if (!c.path.empty()) registerClass(c.clsid, c.path);
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(platform::CoCreateInstance(Guid(c.clsid), nullptr, platform::IID_IDispatch, &object), c.expected)
            << c.detail;
        EXPECT_EQ(object, nullptr);
        // The message is read straight after the creation it belongs to, before the next row makes
        // another attempt.
        EXPECT_NE(platform::LastCreationError().find(c.detail), std::string::npos) << platform::LastCreationError();
    }
    void* object = nullptr;
    // An unknown program id fails earlier than the rows above, while the name is being turned into
    // a class id, and so has a different code.
    EXPECT_EQ(platform::CoCreateInstanceByProgID(u"Tarnwick.OPOS.Nothing", platform::IID_IDispatch, &object),
              platform::CO_E_CLASSSTRING);
    EXPECT_EQ(platform::ComErrorText(platform::CO_E_DLLNOTFOUND),
              "CO_E_DLLNOTFOUND: the registered library cannot be loaded");
}

// ---- Dispatch surfaces

// Argument builders; the strings live as long as the test case.
struct Args {
    // These are deques because the variants hold the addresses of elements. A deque leaves
    // existing elements in place when it grows at the end, while a vector would move them and
    // leave earlier by-reference arguments dangling.
    std::deque<BStr> strings;
    std::deque<platform::LONG> longs;
    std::deque<platform::BSTR> stringRefs;
    VARIANT L(long v) { return platform::MakeVariantLong(static_cast<platform::LONG>(v)); }
    VARIANT B(bool v) { return platform::MakeVariantBool(v); }
    // The text is stored in the struct first, so it stays alive for as long as the Args object
    // does, whatever the call does with the variant.
    VARIANT S(const char16_t* text) { return platform::MakeVariantBstr(strings.emplace_back(text).Get()); }
    VARIANT D() { return platform::MakeVariantDispatch(nullptr); }
    // The variant points at the stored number, so anything the called member writes can be read
    // back from longs afterwards.
    VARIANT LR(platform::LONG v) { return platform::MakeVariantLongRef(&longs.emplace_back(v)); }
    // The variant points at the slot and not at the string, so a member may replace the string.
    // The slot then holds the new one.
    VARIANT SR(const char16_t* text) {
        return platform::MakeVariantBstrRef(&stringRefs.emplace_back(platform::SysAllocString(text)));
    }
    // Frees whatever each slot holds at the end, which may be a string put there by a member
    // instead of the first one. Copying an Args would free these strings twice, so it is passed by
    // reference.
    ~Args() {
        for (platform::BSTR s : stringRefs) platform::SysFreeString(s);
    }
};

// The declared result decides the expected variant type: Long is VT_I4, String is VT_BSTR, and
// None leaves the result VT_EMPTY.
enum class Result { Long, String, None };
// Illegal demands OPOS_E_ILLEGAL from the member. With Any the value is not looked at, only its
// type, because the object was never opened.
enum class Answer { Illegal, Any };

// One row of a dispatch table: the name is looked up, the id must match, and the member is then
// called with the arguments of the row.
struct Member {
    const char16_t* name;
    platform::DISPID id;
    // A builder instead of ready values, because the tables are static while by-reference
    // arguments need storage that belongs to a single call.
    std::function<std::vector<VARIANT>(Args&)> args;
    Result result;
    Answer answer;
};

// The ids run from 1 to 37 without a gap, and another test relies on 38 being unknown. A member
// added here moves that limit.
const std::vector<Member>& PrinterMembers() {
    using R = Result;
    using A = Answer;
    // Rows without arguments have to spell out the element type, since an empty list gives the
    // vector nothing to deduce it from. An Illegal row with a by-reference number must start it at
    // 77, the value the test looks for afterwards.
    static const std::vector<Member> members = {
        {u"GetPropertyNumber", 1, [](Args& a) { return std::vector{a.L(svc::PIDX_State)}; }, R::Long, A::Any},
        {u"SetPropertyNumber", 2, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceEnabled), a.L(1)}; }, R::None, A::Any},
        {u"GetPropertyString", 3, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceName)}; }, R::String, A::Any},
        {u"SetPropertyString", 4, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceName), a.S(u"x")}; }, R::None, A::Any},
        {u"OpenService", 5, [](Args& a) { return std::vector{a.S(u"POSPrinter"), a.S(u"NoSuchDevice"), a.D()}; }, R::Long, A::Any},
        {u"Close", 6, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"Claim", 7, [](Args& a) { return std::vector{a.L(0)}; }, R::Long, A::Any},
        {u"Release", 8, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"CheckHealth", 9, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Any},
        {u"DirectIO", 10, [](Args& a) { return std::vector{a.L(0), a.LR(5), a.SR(u"x")}; }, R::Long, A::Any},
        {u"COFreezeEvents", 11, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Any},
        {u"ClearOutput", 12, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"BeginInsertion", 13, [](Args& a) { return std::vector{a.L(0)}; }, R::Long, A::Any},
        {u"BeginRemoval", 14, [](Args& a) { return std::vector{a.L(0)}; }, R::Long, A::Any},
        {u"EndInsertion", 15, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"EndRemoval", 16, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"CutPaper", 17, [](Args& a) { return std::vector{a.L(100)}; }, R::Long, A::Any},
        {u"PrintBarCode", 18, [](Args& a) { return std::vector{a.L(2), a.S(u"123"), a.L(101), a.L(80), a.L(200), a.L(-2), a.L(-11)}; }, R::Long, A::Any},
        {u"PrintBitmap", 19, [](Args& a) { return std::vector{a.L(2), a.S(u"a.bmp"), a.L(-11), a.L(-2)}; }, R::Long, A::Any},
        {u"PrintImmediate", 20, [](Args& a) { return std::vector{a.L(2), a.S(u"x")}; }, R::Long, A::Any},
        {u"PrintNormal", 21, [](Args& a) { return std::vector{a.L(2), a.S(u"x")}; }, R::Long, A::Any},
        {u"PrintTwoNormal", 22, [](Args& a) { return std::vector{a.L(3), a.S(u"x"), a.S(u"y")}; }, R::Long, A::Any},
        {u"RotatePrint", 23, [](Args& a) { return std::vector{a.L(2), a.L(0)}; }, R::Long, A::Any},
        {u"SetBitmap", 24, [](Args& a) { return std::vector{a.L(1), a.L(2), a.S(u"a.bmp"), a.L(-11), a.L(-2)}; }, R::Long, A::Any},
        {u"SetLogo", 25, [](Args& a) { return std::vector{a.L(1), a.S(u"x")}; }, R::Long, A::Any},
        {u"TransactionPrint", 26, [](Args& a) { return std::vector{a.L(2), a.L(11)}; }, R::Long, A::Any},
        {u"ValidateData", 27, [](Args& a) { return std::vector{a.L(2), a.S(u"x")}; }, R::Long, A::Any},
        {u"ChangePrintSide", 28, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Illegal},
        {u"MarkFeed", 29, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Any},
        {u"ResetStatistics", 30, [](Args& a) { return std::vector{a.S(u"")}; }, R::Long, A::Illegal},
        {u"RetrieveStatistics", 31, [](Args& a) { return std::vector{a.SR(u"")}; }, R::Long, A::Any},
        {u"UpdateStatistics", 32, [](Args& a) { return std::vector{a.S(u"")}; }, R::Long, A::Illegal},
        {u"UpdateFirmware", 33, [](Args& a) { return std::vector{a.S(u"f.bin")}; }, R::Long, A::Illegal},
        {u"CompareFirmwareVersion", 34, [](Args& a) { return std::vector{a.S(u"f.bin"), a.LR(77)}; }, R::Long, A::Illegal},
        {u"ClearPrintArea", 35, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"PageModePrint", 36, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Any},
        {u"PrintMemoryBitmap", 37, [](Args& a) { return std::vector{a.L(2), a.S(u"x"), a.L(1), a.L(-11), a.L(-2)}; }, R::Long, A::Any},
    };
    return members;
}

// The drawer numbers its members in its own way: CheckHealth is 1 here and 9 on the printer, so an
// id is only valid for the class it was looked up on.
const std::vector<Member>& DrawerMembers() {
    using R = Result;
    using A = Answer;
    // COFreezeEvents takes a boolean here but a number on the printer. OpenDrawer and
    // WaitForDrawerClose return nothing, so their outcome has to be read from the ResultCode
    // property.
    static const std::vector<Member> members = {
        {u"CheckHealth", 1, [](Args& a) { return std::vector{a.L(1)}; }, R::Long, A::Any},
        {u"Claim", 2, [](Args& a) { return std::vector{a.L(0)}; }, R::Long, A::Any},
        {u"Close", 3, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"COFreezeEvents", 4, [](Args& a) { return std::vector{a.B(true)}; }, R::Long, A::Any},
        {u"CompareFirmwareVersion", 5, [](Args& a) { return std::vector{a.S(u"f.bin"), a.LR(77)}; }, R::Long, A::Illegal},
        {u"DirectIO", 6, [](Args& a) { return std::vector{a.L(0), a.LR(5), a.SR(u"x")}; }, R::Long, A::Any},
        {u"OpenService", 7, [](Args& a) { return std::vector{a.S(u"CashDrawer"), a.S(u"NoSuchDevice"), a.D()}; }, R::Long, A::Any},
        {u"Release", 8, [](Args&) { return std::vector<VARIANT>{}; }, R::Long, A::Any},
        {u"ResetStatistics", 9, [](Args& a) { return std::vector{a.S(u"")}; }, R::Long, A::Illegal},
        {u"RetrieveStatistics", 10, [](Args& a) { return std::vector{a.SR(u"")}; }, R::Long, A::Any},
        {u"UpdateFirmware", 11, [](Args& a) { return std::vector{a.S(u"f.bin")}; }, R::Long, A::Illegal},
        {u"UpdateStatistics", 12, [](Args& a) { return std::vector{a.S(u"")}; }, R::Long, A::Illegal},
        {u"GetPropertyNumber", 13, [](Args& a) { return std::vector{a.L(svc::PIDX_State)}; }, R::Long, A::Any},
        {u"SetPropertyNumber", 14, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceEnabled), a.L(1)}; }, R::None, A::Any},
        {u"GetPropertyString", 15, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceName)}; }, R::String, A::Any},
        {u"SetPropertyString", 16, [](Args& a) { return std::vector{a.L(svc::PIDX_DeviceName), a.S(u"x")}; }, R::None, A::Any},
        {u"OpenDrawer", 17, [](Args&) { return std::vector<VARIANT>{}; }, R::None, A::Any},
        {u"WaitForDrawerClose", 18, [](Args& a) { return std::vector{a.L(100), a.L(1000), a.L(100), a.L(100)}; }, R::None, A::Any},
    };
    return members;
}

using HostDispatchTest = CHostTest;

// Every member of both surfaces by name, with its argument types, on an object that was never opened: the
// id of the table and the declared result type; the unsupported members answer OPOS_E_ILLEGAL in any state
// with ResultCodeExtended 0 and no by-reference argument written.
TEST_F(HostDispatchTest, EveryMemberOfBothSurfacesByName) {
    // The tables are function statics, so their addresses stay valid. The program id travels as
    // the original pointer, which the comparison further down needs.
    for (const auto& [progId, members] : {std::pair{kPrinterProgId, &PrinterMembers()}, std::pair{kDrawerProgId, &DrawerMembers()}}) {
        for (const Member& m : *members) {
            SCOPED_TRACE(platform::Utf16ToUtf8(m.name));
            // A fresh object for every member, so that no call such as Close or SetPropertyNumber
            // can colour the answer of the next.
            platform::ComPtr<platform::IDispatch> object = Create(progId);
            ASSERT_TRUE(object);
            platform::DISPID id = 0;
            ASSERT_EQ(platform::GetDispId(object.Get(), m.name, &id), platform::S_OK);
            EXPECT_EQ(id, m.id);

            // Declared before the argument list, and therefore destroyed after it, so the variants
            // never outlive the storage they point to.
            Args a;
            std::vector<VARIANT> args = m.args(a);
            VARIANT result;
            platform::VariantInit(&result);
            // S_OK only says that the member was reached. That the device is not open is reported
            // in the result or in ResultCode, never as a failed call.
            ASSERT_EQ(platform::InvokeMethod(object.Get(), id, std::span<const VARIANT>(args), &result), platform::S_OK);
            const platform::VARTYPE want = m.result == Result::Long     ? platform::VT_I4
                                           : m.result == Result::String ? platform::VT_BSTR
                                                                        : platform::VT_EMPTY;
            EXPECT_EQ(result.vt, want);
            if (m.answer == Answer::Illegal) {
                EXPECT_EQ(result.lVal, svc::OPOS_E_ILLEGAL);
                // Only rows with a by-reference number have anything to check here; for the others
                // the list is empty.
                for (platform::LONG v : a.longs) EXPECT_EQ(v, 77) << "by-reference argument written";
                // (A closed drawer answers OPOS_E_CLOSED to every property read, so only the printer shows
                // its ResultCode here.)
                if (progId == kPrinterProgId) {
                    // The refusal must also be kept in the property, because clients of members
                    // without a result have no other way to learn of it.
                    EXPECT_EQ(ResultCode(object.Get()), svc::OPOS_E_ILLEGAL);
                    EXPECT_EQ(CallLong(object.Get(), u"GetPropertyNumber", {a.L(svc::PIDX_ResultCodeExtended)}), 0);
                }
            }
            // Frees the string that a String member returned. The arguments are not cleared here,
            // because Args owns their storage.
            platform::VariantClear(&result);

            // Wrong argument count and wrong argument type are refused before the member runs.
            std::vector<VARIANT> more = args;
            // One argument too many for every row: Close gets one instead of none, DirectIO four
            // instead of three.
            more.push_back(a.L(0));
            EXPECT_EQ(platform::InvokeMethod(object.Get(), id, std::span<const VARIANT>(more)), platform::DISP_E_BADPARAMCOUNT);
            // Limited to rows that start with a number. The text cannot be read as one, so it
            // stays a mismatch even where a dispatch converts arguments.
            if (!args.empty() && args[0].vt == platform::VT_I4) {
                std::vector<VARIANT> wrong = args;
                wrong[0] = a.S(u"not a number");
                EXPECT_EQ(platform::InvokeMethod(object.Get(), id, std::span<const VARIANT>(wrong)), platform::DISP_E_TYPEMISMATCH);
            }
        }
    }
}

TEST_F(HostDispatchTest, UnknownNamesAndIds) {
    platform::ComPtr<platform::IDispatch> printer = Create(kPrinterProgId);
    platform::DISPID id = 0;
    // Each surface knows only its own members: the drawer's OpenDrawer is unknown to the printer,
    // and PrintNormal is unknown to the drawer below.
    EXPECT_EQ(platform::GetDispId(printer.Get(), u"OpenDrawer", &id), platform::DISP_E_UNKNOWNNAME);
    // The lookup ignores case, so the lower-case spelling finds PrintNormal with its id 21.
    EXPECT_EQ(platform::GetDispId(printer.Get(), u"printnormal", &id), platform::S_OK);
    EXPECT_EQ(id, 21);
    // One past the printer's last id, 37, so this also guards the upper edge of the table.
    EXPECT_EQ(platform::InvokeMethod(printer.Get(), 38, {}), platform::DISP_E_MEMBERNOTFOUND);
    platform::ComPtr<platform::IDispatch> drawer = Create(kDrawerProgId);
    EXPECT_EQ(platform::GetDispId(drawer.Get(), u"OpenDrawer", &id), platform::S_OK);
    EXPECT_EQ(id, 17);
    EXPECT_EQ(platform::GetDispId(drawer.Get(), u"PrintNormal", &id), platform::DISP_E_UNKNOWNNAME);
}

// The printer and the drawer on the simulator, by name: properties, by-reference strings and the drawer.
TEST_F(HostDispatchTest, PrinterAndDrawerOnTheSimulator) {
    // A fatal failure inside the helper would return only from the helper, so the wrapper is what
    // ends the test when the simulator does not start.
    ASSERT_NO_FATAL_FAILURE(StartPrinter());
    Args a;
    platform::ComPtr<platform::IDispatch> printer = Create(kPrinterProgId);
    // A single control object serves as the event sink of both the printer and the drawer.
    platform::ComPtr<control::CControlObject> callbacks = control::CControlObject::Create();
    const VARIANT sink = platform::MakeVariantDispatch(callbacks.Get());
    ASSERT_EQ(CallLong(printer.Get(), u"OpenService", {a.S(u"POSPrinter"), a.S(u"Printer"), sink}), 0);
    // The printer is an exclusive-use device, so it has to be claimed between opening and
    // enabling.
    ASSERT_EQ(CallLong(printer.Get(), u"Claim", {a.L(1000)}), 0);
    // Setting a property has no result, so S_OK does not mean that the device was enabled; the
    // ResultCode read next tells that.
    ASSERT_EQ(Call(printer.Get(), u"SetPropertyNumber", {a.L(svc::PIDX_DeviceEnabled), a.L(1)}), platform::S_OK);
    ASSERT_EQ(ResultCode(printer.Get()), 0);
    EXPECT_EQ(CallLong(printer.Get(), u"PrintNormal", {a.L(svc::PTR_S_RECEIPT), a.S(u"Hello dispatch\n")}), 0);

    VARIANT name;
    platform::VariantInit(&name);
    ASSERT_EQ(Call(printer.Get(), u"GetPropertyString", {a.L(svc::PIDX_DeviceName)}, &name), platform::S_OK);
    ASSERT_EQ(name.vt, platform::VT_BSTR);
    EXPECT_FALSE(platform::BstrView(name.bstrVal).empty());
    platform::VariantClear(&name);

    // Copying this variant into the argument list copies the pointer to the slot, so the string
    // that replaces the old one is visible through stats after the call.
    VARIANT stats = a.SR(u"old");
    EXPECT_EQ(CallLong(printer.Get(), u"RetrieveStatistics", {stats}), 0);
    EXPECT_NE(platform::BstrView(*stats.pbstrVal).find(u"<UPOSStat"), std::u16string_view::npos);

    platform::ComPtr<platform::IDispatch> drawer = Create(kDrawerProgId);
    ASSERT_EQ(CallLong(drawer.Get(), u"OpenService", {a.S(u"CashDrawer"), a.S(u"Drawer"), sink}), 0);
    // A cash drawer can be shared, so it is enabled straight after opening, without a Claim.
    ASSERT_EQ(Call(drawer.Get(), u"SetPropertyNumber", {a.L(svc::PIDX_DeviceEnabled), a.L(1)}), platform::S_OK);
    ASSERT_EQ(ResultCode(drawer.Get()), 0);
    VARIANT none;
    platform::VariantInit(&none);
    ASSERT_EQ(Call(drawer.Get(), u"OpenDrawer", {}, &none), platform::S_OK);
    // A member without a result leaves the variant empty, so success is taken from ResultCode and
    // from the simulator's own state.
    EXPECT_EQ(none.vt, platform::VT_EMPTY);
    EXPECT_EQ(ResultCode(drawer.Get()), 0);
    EXPECT_TRUE(m_printer->State().drawerOpen);

    EXPECT_EQ(CallLong(drawer.Get(), u"Close"), 0);
    EXPECT_EQ(CallLong(printer.Get(), u"Close"), 0);
    const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
    const char* text = "Hello dispatch";
    // A search and not a comparison, so other bytes the printer received before or after the text
    // do not matter.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text)), bytes.end());
}

}  // namespace
}  // namespace host::testing
