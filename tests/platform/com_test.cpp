// GUIDs, BSTRs, VARIANT conversions, the dispatch table helper and reference counting.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ClassFactory.h"
#include "platform/Com.h"
#include "platform/DispatchCall.h"

namespace {

using namespace platform;

// ------------------------------------------------------------------------------------------------ GUID

constexpr GUID kPrinterClsid = *GuidFromString(u"{6CADF162-9216-11CF-93E4-0280040A0000}");
// Evaluated by the compiler: text that did not parse would break the build, because reading an
// empty optional is no constant expression. Data4[7] is the last byte of the text.
static_assert(kPrinterClsid.Data1 == 0x6CADF162 && kPrinterClsid.Data4[7] == 0x00);
static_assert(GuidFromString(u"{00020400-0000-0000-C000-000000000046}") == IID_IDispatch);

TEST(ComGuidTest, ParseFormatRoundTrip) {
    const char16_t* texts[] = {
        u"{6CADF162-9216-11CF-93E4-0280040A0000}", u"{BDD8B278-7DB6-4DFA-A53D-54B65FF52C78}",
        u"{00000000-0000-0000-C000-000000000046}", u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"};
    // The comparison is with the exact text, so digits, dashes, braces and upper case must all
    // survive the way through the binary form.
    for (const char16_t* text : texts) {
        const std::optional<GUID> g = GuidFromString(text);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(GuidToString(*g), text);
    }
    // Lower case and missing braces parse to the same value; formatting is upper case with braces.
    EXPECT_EQ(GuidFromString(u"{bdd8b278-7db6-4dfa-a53d-54b65ff52c78}"),
              GuidFromString(u"BDD8B278-7DB6-4DFA-A53D-54B65FF52C78"));
    EXPECT_EQ(GuidToString(*GuidFromString(u"d68ebaaf-b301-4c3e-ad58-3d510debeae6")),
              u"{D68EBAAF-B301-4C3E-AD58-3D510DEBEAE6}");
    EXPECT_EQ(GuidToString(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidToString(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_NULL));
}

TEST(ComGuidTest, BadTextIsRefused) {
    // Most entries differ from a valid text in one respect. The misplaced dash and the sign keep
    // the full length of 38 characters, so a length check alone would let them through; the sign
    // also catches number parsers that accept "+".
    const char16_t* bad[] = {
        u"",
        u"{}",
        u"{6CADF162-9216-11CF-93E4-0280040A0000",    // missing closing brace
        u"6CADF162-9216-11CF-93E4-0280040A0000}",    // missing opening brace
        u"(6CADF162-9216-11CF-93E4-0280040A0000)",   // wrong brackets
        u"{6CADF162-9216-11CF-93E40280040A0000-}",   // dash misplaced
        u"{6CADF162-9216-11CF-93E4-0280040A000G}",   // not hex
        u"{6CADF162-9216-11CF-93E4-0280040A00000}",  // too long
        u" {6CADF162-9216-11CF-93E4-0280040A0000}",  // blank in front
        u"{+CADF162-9216-11CF-93E4-0280040A0000}",   // sign
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
        EXPECT_FALSE(GuidFromString(bad[i]).has_value()) << "case " << i;
}

// ------------------------------------------------------------------------------------------------ BSTR

TEST(ComBstrTest, LengthPrefixAndTerminator) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    // The four bytes in front of the text hold its size in bytes without the terminator: 3
    // characters of 2 bytes give 6. They are copied out with memcpy rather than read through a
    // cast pointer.
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
}

TEST(ComBstrTest, EmbeddedZerosAndOddByteLengths) {
    const char16_t text[] = {u'a', u'\0', u'b'};
    // The length is passed explicitly, so the zero in the middle counts as text and does not end
    // the string. Attach takes over the allocated string and frees it with the BStr.
    BStr s = BStr::Attach(SysAllocStringLen(text, 3));
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.View(), std::u16string_view(text, 3));

    // Three bytes hold one whole character, as 3 / 2 rounds down to 1, while the byte length stays
    // 3. The fourth byte compared shows that a zero follows the odd byte.
    BStr odd = BStr::Attach(SysAllocStringByteLen("xyz", 3));
    EXPECT_EQ(SysStringByteLen(odd.Get()), 3u);
    EXPECT_EQ(odd.Length(), 1u);
    EXPECT_EQ(std::memcmp(odd.Get(), "xyz\0", 4), 0);

    // Without a source the call still allocates the requested length; the text is expected to be
    // four zero characters.
    BStr zeros = BStr::Attach(SysAllocStringLen(nullptr, 4));
    EXPECT_EQ(zeros.View(), std::u16string_view(u"\0\0\0\0", 4));
}

TEST(ComBstrTest, NullIsEmptyAndEmptyIsNotNull) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(static_cast<const OLECHAR*>(nullptr)), nullptr);
    SysFreeString(nullptr);
    // Null and empty both report length 0, so the pointer is what tells them apart: an empty text
    // is a real allocation that has to be freed.
    BStr empty(u"");
    EXPECT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(BstrView(nullptr).empty());
}

TEST(ComBstrTest, ReAllocFromItsOwnText) {
    BSTR s = SysAllocString(u"hello world");
    // The source lies inside the string being replaced: s + 6 points at "world". The new text must
    // be copied before the old block is freed. The next call does the same with the first three
    // characters.
    ASSERT_EQ(SysReAllocString(&s, s + 6), TRUE_);
    EXPECT_EQ(BstrView(s), u"world");
    ASSERT_EQ(SysReAllocStringLen(&s, s, 3), TRUE_);
    EXPECT_EQ(BstrView(s), u"wor");
    SysFreeString(s);

    BStr copy(u"x");
    // Copying allocates a second string, so each BStr frees its own. With a shared pointer the
    // same block would be freed twice.
    BStr other = copy;
    EXPECT_NE(other.Get(), copy.Get());
    EXPECT_EQ(other.View(), u"x");
    *other.Receive() = SysAllocString(u"y");
    // Receive gives out the address of the held pointer, the way an out parameter wants it. What
    // is written there becomes the BStr's text.
    EXPECT_EQ(other.ToString(), u"y");
}

// ------------------------------------------------------------------------------------------------ objects

// Counts its references; sets a flag when it is deleted.
class CountedObject : public ComObjectBase<IUnknown> {
public:
    // The flag belongs to the test and must outlive the object, because the destructor writes
    // through this pointer.
    explicit CountedObject(bool* deleted) : ComObjectBase<IUnknown>({}), m_deleted(deleted) {}
    ~CountedObject() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST(ComObjectTest, ReferenceCountFreesAtZero) {
    bool deleted = false;
    // A new object starts with one reference, the creator's, so the first AddRef answers 2.
    auto* object = new CountedObject(&deleted);
    EXPECT_EQ(object->AddRef(), 2u);
    {
        ComPtr<IUnknown> a(object);  // AddRef: 3
        ComPtr<IUnknown> b = a;      // 4
        // A move hands the reference over and leaves the source empty; the count stays at 4. The
        // move out of derived below likewise leaves it at 6.
        ComPtr<IUnknown> c = std::move(b);
        EXPECT_FALSE(b);
        ComPtr<CountedObject> derived(object);  // 5
        ComPtr<IUnknown> base = derived;        // 6
        ComPtr<IUnknown> moved = std::move(derived);
        EXPECT_EQ(moved.Get(), base.Get());
        // The count was 6, so 7 proves that neither move added a reference. The Release that
        // follows takes the probe back.
        EXPECT_EQ(object->AddRef(), 7u);
        object->Release();
    }
    // Leaving the block released a, c, base and moved, which took the count from 6 to 2. This call
    // gives back the explicit AddRef and leaves the creator's reference.
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(deleted);

    // Starts as a non-null value so that the test can see QueryInterface clear it on failure. A
    // caller that ignores the result then finds null, not a stale pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // Attach adds no reference, so Reset drops the count from 1 to 0 and the object deletes
    // itself. The raw pointer must not be used after that.
    ComPtr<IUnknown> last = ComPtr<IUnknown>::Attach(object);  // takes the creator's reference
    last.Reset();
    EXPECT_TRUE(deleted);
}

TEST(ComVariantTest, ClearFreesStringsAndReleasesInterfaces) {
    bool deleted = false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The variant takes over the creator's reference and the copy adds a second one. The object
    // therefore survives the first clear and goes with the second.
    v.punkVal = new CountedObject(&deleted);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);  // AddRef
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    // A BSTR held by a variant is freed by VariantClear (the leak checker of the sanitizer run watches this).
    v = MakeVariantBstr(SysAllocString(u"owned"));
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    // Strings have no count, so the copy must have an allocation of its own. That is why its text
    // can still be read after v has been cleared.
    EXPECT_NE(copy.bstrVal, v.bstrVal);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(BstrView(copy.bstrVal), u"owned");
    EXPECT_EQ(VariantClear(&copy), S_OK);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFE;
    // An unknown type code is reported as an error, as there is no telling what the value would
    // hold.
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

// ------------------------------------------------------------------------------------------------
// conversions

TEST(ComVariantTest, ChangeTypeTable) {
    // The by-reference cases point at these locals, which must stay alive until the loop is done.
    // refVariant leads to inner, so its conversion to text has to follow the pointer and yield
    // "9".
    LONG refLong = 77;
    BSTR refText = SysAllocString(u"-5");
    VARIANT inner = MakeVariantLong(9);
    VARIANT refVariant;
    VariantInit(&refVariant);
    refVariant.vt = VT_BYREF | VT_VARIANT;
    refVariant.pvarVal = &inner;
    VARIANT empty;
    VariantInit(&empty);

    struct Case {
        const char* name;
        VARIANT src;  // not owned by the case (strings are freed below)
        VARTYPE to;
        HRESULT hr;
        LONG number;           // expected lVal / iVal / boolVal
        const char16_t* text;  // expected text for VT_BSTR
    };
    // The strings are made outside the table because the cases merely borrow them; t123 and tBad
    // are used twice each. Clearing a case's source would free them too early, so they are freed
    // once after the loop.
    BSTR t123 = SysAllocString(u" 123 ");
    BSTR tNeg = SysAllocString(u"-2147483648");
    BSTR tBig = SysAllocString(u"2147483648");
    BSTR tBad = SysAllocString(u"12abc");
    BSTR tEmpty = SysAllocString(u"");
    BSTR tTrue = SysAllocString(u"true");
    BSTR tShort = SysAllocString(u"40000");
    // Overflow and mismatch are kept apart: 2147483648 is a number one above the LONG maximum,
    // "12abc" is no number. For VT_I2 the limit is 32767, which 40000 and 70000 exceed. Blanks
    // around digits are skipped. An EMPTY variant becomes 0, but an empty string is a mismatch.
    // True becomes -1, as VARIANT_TRUE has every bit set.
    const Case cases[] = {
        {"I4 to BSTR", MakeVariantLong(-42), VT_BSTR, S_OK, 0, u"-42"},
        {"BSTR to I4", MakeVariantBstr(t123), VT_I4, S_OK, 123, nullptr},
        {"BSTR at LONG minimum", MakeVariantBstr(tNeg), VT_I4, S_OK, -2147483647 - 1, nullptr},
        {"BSTR overflow", MakeVariantBstr(tBig), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"BSTR not a number", MakeVariantBstr(tBad), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty BSTR", MakeVariantBstr(tEmpty), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"null BSTR", MakeVariantBstr(nullptr), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"BSTR to I2 overflow", MakeVariantBstr(tShort), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"I4 to I2 overflow", MakeVariantLong(70000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"I4 to BOOL", MakeVariantLong(5), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"zero to BOOL", MakeVariantLong(0), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"BOOL to I4", MakeVariantBool(true), VT_I4, S_OK, -1, nullptr},
        {"BOOL to BSTR", MakeVariantBool(false), VT_BSTR, S_OK, 0, u"False"},
        {"text to BOOL", MakeVariantBstr(tTrue), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"numeric text to BOOL", MakeVariantBstr(t123), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"bad text to BOOL", MakeVariantBstr(tBad), VT_BOOL, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"EMPTY to I4", empty, VT_I4, S_OK, 0, nullptr},
        {"EMPTY to BSTR", empty, VT_BSTR, S_OK, 0, u""},
        {"BYREF I4 to I4", MakeVariantLongRef(&refLong), VT_I4, S_OK, 77, nullptr},
        {"BYREF BSTR to I4", MakeVariantBstrRef(&refText), VT_I4, S_OK, -5, nullptr},
        {"BYREF BSTR to BSTR", MakeVariantBstrRef(&refText), VT_BSTR, S_OK, 0, u"-5"},
        {"BYREF VARIANT to BSTR", refVariant, VT_BSTR, S_OK, 0, u"9"},
        {"I4 to BYREF I4", MakeVariantLong(1), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"I4 to DISPATCH", MakeVariantLong(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"I4 to unknown type", MakeVariantLong(1), 0x0FFE, DISP_E_BADVARTYPE, 0, nullptr},
    };
    for (const Case& c : cases) {
        VARIANT out;
        // The destination must hold a valid type before the call, since its old content is cleared
        // on success. Here it also lets the failure branch check that out is still VT_EMPTY.
        VariantInit(&out);
        const HRESULT hr = VariantChangeType(&out, &c.src, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        if (FAILED(hr)) {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.name;
            continue;
        }
        EXPECT_EQ(out.vt, c.to) << c.name;
        if (c.to == VT_BSTR) {
            EXPECT_EQ(BstrView(out.bstrVal), c.text) << c.name;
            // BstrView shows a null string as empty text, so the comparison above cannot tell null
            // from "". The EMPTY case must produce a real, empty allocation.
            EXPECT_NE(out.bstrVal, nullptr) << c.name;
        } else if (c.to == VT_I4) {
            EXPECT_EQ(out.lVal, c.number) << c.name;
        } else if (c.to == VT_BOOL) {
            EXPECT_EQ(out.boolVal, c.number) << c.name;
        }
        EXPECT_EQ(VariantClear(&out), S_OK);
    }
    for (BSTR s : {refText, t123, tNeg, tBig, tBad, tEmpty, tTrue, tShort}) SysFreeString(s);
}

TEST(ComVariantTest, ChangeTypeInPlaceReplacesTheString) {
    VARIANT v = MakeVariantBstr(SysAllocString(u"31"));
    // Source and destination are the same variant, so the text has to be read before the old
    // string is freed. The call back to VT_BSTR stores a newly allocated string.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 31);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(v.bstrVal), u"31");
    // A failed conversion leaves the destination as it was.
    VARIANT out = MakeVariantLong(4);
    // bad borrows the string of v and is never cleared itself. Overwriting the first character
    // turns "31" into "x1" for both; the VariantClear of v at the end frees it once.
    VARIANT bad = MakeVariantBstr(v.bstrVal);
    bad.bstrVal[0] = u'x';
    EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 4);
    VariantClear(&v);
}

// ------------------------------------------------------------------------------------------------ dispatch

// A small dispatch surface: Subtract(a, b) = a - b, Join(a, b), DirectIO(cmd, &data, &text), Fail(),
// and a property Value with get and put.
class TestDispatch : public DispatchObject {
public:
    explicit TestDispatch(bool* deleted) : m_deleted(deleted) {
        // An entry gives the name, the id, the kind, the declared parameter types and the code to
        // run. Value appears twice under id 5, and the kind asked for selects get or put.
        SetDispatchTable({
            {u"Subtract",
             1,
             DispatchKind::Method,
             {VT_I4, VT_I4},
             [](const DISPPARAMS& a, VARIANT& r) {
                 // Index 0 means the first declared argument, although DISPPARAMS stores them last
                 // first. The arguments have already been converted to the declared types when the
                 // body runs.
                 r = MakeVariantLong(ArgLong(a, 0) - ArgLong(a, 1));
                 return S_OK;
             }},
            {u"Join",
             2,
             DispatchKind::Method,
             {VT_BSTR, VT_BSTR},
             [](const DISPPARAMS& a, VARIANT& r) {
                 const std::u16string joined =
                     std::u16string(ArgText(a, 0)) + u"|" + std::u16string(ArgText(a, 1));
                 // The result carries a new string that passes to the caller, who frees it with
                 // VariantClear.
                 r = MakeVariantBstr(SysAllocString(std::u16string_view(joined)));
                 return S_OK;
             }},
            {u"DirectIO",
             3,
             DispatchKind::Method,
             {VT_I4, VT_BYREF | VT_I4, VT_BYREF | VT_BSTR},
             [](const DISPPARAMS& a, VARIANT& r) {
                 *ArgLongRef(a, 1) += ArgLong(a, 0);
                 // This is the address of the caller's own BSTR. The string there may be null, as
                 // in the CallDispatchParams test, or hold text; SysReAllocString replaces either.
                 BSTR* text = ArgBstrRef(a, 2);
                 SysReAllocString(text, u"answered");
                 r = MakeVariantLong(0);
                 return S_OK;
             }},
            {u"Fail",
             4,
             DispatchKind::Method,
             {},
             [](const DISPPARAMS&, VARIANT&) -> HRESULT { throw std::runtime_error("boom"); }},
            {u"Value",
             5,
             DispatchKind::PropertyGet,
             {},
             [this](const DISPPARAMS&, VARIANT& r) {
                 // The lambda holds a plain this, since the table belongs to the object itself. A
                 // counted reference here would keep the object from ever reaching zero.
                 r = MakeVariantLong(m_value);
                 return S_OK;
             }},
            {u"Value",
             5,
             DispatchKind::PropertyPut,
             {VT_I4},
             [this](const DISPPARAMS& a, VARIANT&) {
                 m_value = ArgLong(a, 0);
                 return S_OK;
             }},
        });
    }
    ~TestDispatch() override { *m_deleted = true; }

private:
    bool* m_deleted;
    LONG m_value = 0;
};

class ComDispatchTest : public ::testing::Test {
protected:
    // Attach takes over the reference from new, so m_object holds the sole one. An extra AddRef
    // here would make the check in TearDown fail.
    void SetUp() override { m_object = ComPtr<IDispatch>::Attach(new TestDispatch(&m_deleted)); }
    void TearDown() override {
        // Dropping the fixture's pointer must delete the object. A reference leaked by any call in
        // the test leaves m_deleted false and fails here.
        m_object.Reset();
        EXPECT_TRUE(m_deleted);
    }
    HRESULT Call(DISPID id, std::vector<VARIANT> declaredOrder, VARIANT* result, UINT* argErr = nullptr,
                 WORD flags = DISPATCH_METHOD) {
        // COM expects the last declared argument first, so {10, 3} is passed as {3, 10}. Just the
        // order changes: strings and referenced variables still belong to the caller, and nothing
        // is cleared here.
        std::vector<VARIANT> reversed(declaredOrder.rbegin(), declaredOrder.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, argErr);
    }

    // Declared before m_object and so destroyed after it, because the object's destructor writes
    // to this flag.
    bool m_deleted = false;
    ComPtr<IDispatch> m_object;
};

TEST_F(ComDispatchTest, NamesAreFoundInAnyCase) {
    for (const char16_t* name : {u"Subtract", u"SUBTRACT", u"subtract", u"sUbTrAcT"}) {
        // GetIDsOfNames takes pointers to writable text, so the literal is copied into a buffer
        // first.
        std::u16string buffer(name);
        LPOLESTR names[] = {buffer.data()};
        DISPID id = 0;
        EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, 1);
    }
    DISPID id = 0;
    EXPECT_EQ(GetDispId(m_object.Get(), u"directio", &id), S_OK);
    EXPECT_EQ(id, 3);
}

TEST_F(ComDispatchTest, UnknownNamesAnswerDispidUnknown) {
    DISPID id = 0;
    EXPECT_EQ(GetDispId(m_object.Get(), u"NoSuchMethod", &id), DISP_E_UNKNOWNNAME);
    // The id was 0 before the call, so this shows that a failed lookup writes the slot and does
    // not leave the old value in it.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // Every slot is filled: the member is known, its parameter name is not.
    std::u16string member = u"Join", param = u"left";
    LPOLESTR names[] = {member.data(), param.data()};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // The interface id is a reserved parameter that must be IID_NULL; a real id is refused even
    // though the name is known.
    EXPECT_EQ(m_object->GetIDsOfNames(IID_IDispatch, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ComDispatchTest, ArgumentsArriveInDeclaredOrder) {
    VARIANT result;
    // Subtraction shows the order: 10 - 3 is 7, while swapped arguments would give -7.
    ASSERT_EQ(Call(1, {MakeVariantLong(10), MakeVariantLong(3)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);

    // The caller-side helper reverses for us; a numeric string is converted to the declared long.
    BStr ten(u"10");
    ASSERT_EQ(InvokeMethod(m_object.Get(), 1, {MakeVariantBstr(ten.Get()), MakeVariantLong(3)}, &result),
              S_OK);
    EXPECT_EQ(result.lVal, 7);

    BStr a(u"a"), b(u"b");
    // The long 5 is converted to the declared VT_BSTR, which gives "a|5". The variants borrow the
    // strings of a and b; the result is a string of its own and is cleared below.
    ASSERT_EQ(InvokeMethod(m_object.Get(), 2, {MakeVariantBstr(a.Get()), MakeVariantLong(5)}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), u"a|5");
    VariantClear(&result);
}

TEST_F(ComDispatchTest, ByReferenceWritesLandInTheCallersVariables) {
    LONG data = 5;
    BSTR text = SysAllocString(u"question");
    VARIANT result;
    // DirectIO adds its first argument to the second: 5 + 2 leaves 7 in data. The text is
    // reallocated through the pointer, so the variable holds a different string afterwards, and
    // that one is freed at the end.
    ASSERT_EQ(
        InvokeMethod(m_object.Get(), 3,
                     {MakeVariantLong(2), MakeVariantLongRef(&data), MakeVariantBstrRef(&text)}, &result),
        S_OK);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(BstrView(text), u"answered");

    // A reference to a variant holding the declared type is accepted too (script callers pass these).
    VARIANT held = MakeVariantLong(1);
    VARIANT heldRef;
    VariantInit(&heldRef);
    heldRef.vt = VT_BYREF | VT_VARIANT;
    heldRef.pvarVal = &held;
    // The write must go through heldRef into held: 1 + 4 gives 5. No result is passed, yet the
    // member assigns one, so Invoke has to supply a place for it.
    ASSERT_EQ(InvokeMethod(m_object.Get(), 3, {MakeVariantLong(4), heldRef, MakeVariantBstrRef(&text)}),
              S_OK);
    EXPECT_EQ(held.lVal, 5);
    SysFreeString(text);
}

TEST_F(ComDispatchTest, BadCallsAreRefused) {
    VARIANT result;
    // Starts at a value that is no valid index, so that a call which leaves it untouched is
    // noticed.
    UINT argErr = 99;
    EXPECT_EQ(Call(1, {MakeVariantLong(1)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(1, {MakeVariantLong(1), MakeVariantLong(2), MakeVariantLong(3)}, &result),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(42, {}, &result), DISP_E_MEMBERNOTFOUND);
    // The id exists, but as a method; asked for as a property it is not found.
    EXPECT_EQ(Call(1, {MakeVariantLong(1), MakeVariantLong(2)}, &result, nullptr, DISPATCH_PROPERTYGET),
              DISP_E_MEMBERNOTFOUND);

    // Type errors name the offending argument by its index in COM order (first declared = last index).
    BStr bad(u"x1");
    // The bad text is the first of two arguments, which puts it at index 1 in the reversed array.
    EXPECT_EQ(Call(1, {MakeVariantBstr(bad.Get()), MakeVariantLong(2)}, &result, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    // A by-reference parameter needs a reference: a value, or a null pointer, is refused.
    BSTR text = nullptr;
    // A plain 0 stands where a reference to a long is declared, the second of three, which is
    // index 1 from either end. The null in text is no error: the reference points at a valid
    // variable that holds no string yet.
    EXPECT_EQ(Call(3, {MakeVariantLong(1), MakeVariantLong(0), MakeVariantBstrRef(&text)}, &result, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    EXPECT_EQ(Call(3, {MakeVariantLong(1), MakeVariantLongRef(nullptr), MakeVariantBstrRef(&text)}, &result),
              E_INVALIDARG);

    // An exception in a member becomes DISP_E_EXCEPTION and never leaves Invoke.
    EXCEPINFO info{};
    // Fail declares no parameters, so empty DISPPARAMS pass the count check and the member really
    // runs and throws.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(m_object->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_FAIL);
    // The description is handed over to the caller of Invoke, who has to free it.
    SysFreeString(info.bstrDescription);
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST_F(ComDispatchTest, PropertyGetAndPut) {
    VARIANT value = MakeVariantLong(12);
    // By COM convention the new value of a property is passed as a named argument with this
    // special id. It is the one name accepted here; the ordinary name further down is refused.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    ASSERT_EQ(m_object->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    VARIANT result;
    ASSERT_EQ(Call(5, {}, &result, nullptr, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.lVal, 12);
    DISPID otherName = 0;
    DISPPARAMS named2{&value, &otherName, 1, 1};
    // Subtract would also lack an argument here, so the answer shows that named arguments are
    // checked before the count.
    EXPECT_EQ(m_object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &named2, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
}

TEST_F(ComDispatchTest, QueryInterfaceAndTypeInfo) {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(m_object.As(IID_IUnknown, &unknown), S_OK);
    ComPtr<IUnknown> again;
    EXPECT_EQ(m_object.As(IID_IClassFactory, &again), E_NOINTERFACE);
    // Starts at 9 so that the 0 must come from the call. The object offers no type information,
    // and callers find members through GetIDsOfNames instead.
    UINT count = 9;
    EXPECT_EQ(m_object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(m_object->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(InvokeMethod(nullptr, 1, {}), E_POINTER);
}

// One caller for every kind of member, by id and by name; the by-name route must reach the same member.
TEST_F(ComDispatchTest, CallDispatchByIdAndByName) {
    struct Case {
        const char16_t* name;
        DISPID id;
    };
    for (const Case& c : {Case{u"Value", 5}, Case{u"vALUE", 5}}) {
        for (bool byName : {false, true}) {
            SCOPED_TRACE(byName ? "by name" : "by id");
            // Both overloads of CallDispatch sit behind one lambda, so the same checks run by id
            // and by name. Arguments are given in declared order.
            auto call = [&](DispatchKind kind, std::initializer_list<VARIANT> args, VARIANT* result) {
                return byName ? CallDispatch(m_object.Get(), c.name, kind, args, result)
                              : CallDispatch(m_object.Get(), c.id, kind, args, result);
            };
            // The two routes write different values, so a put that did nothing would be seen: the
            // get would return what the other route left behind.
            const LONG value = byName ? 21 : 12;
            ASSERT_EQ(call(DispatchKind::PropertyPut, {MakeVariantLong(value)}, nullptr), S_OK);
            VARIANT result;
            ASSERT_EQ(call(DispatchKind::PropertyGet, {}, &result), S_OK);
            EXPECT_EQ(result.lVal, value);
            // The kind decides the member: Value is no method.
            EXPECT_EQ(call(DispatchKind::Method, {}, &result), DISP_E_MEMBERNOTFOUND);
        }
    }
    VARIANT result;
    ASSERT_EQ(CallDispatch(m_object.Get(), u"Subtract", DispatchKind::Method,
                           {MakeVariantLong(10), MakeVariantLong(4)}, &result),
              S_OK);
    EXPECT_EQ(result.lVal, 6);
    // The error of the name lookup comes back unchanged. A null object is refused by both
    // overloads before it is called.
    EXPECT_EQ(CallDispatch(m_object.Get(), u"Missing", DispatchKind::Method, {}, &result), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CallDispatch(nullptr, u"Subtract", DispatchKind::Method, {}, &result), E_POINTER);
    EXPECT_EQ(CallDispatch(nullptr, 1, DispatchKind::Method, {}, &result), E_POINTER);
}

TEST_F(ComDispatchTest, CallDispatchParamsPassesCallersArgumentsOn) {
    // Already in COM order (last declared first), by-reference ones still the caller's variables.
    LONG data = 1;
    BSTR text = nullptr;
    // The array is already reversed and is passed on as it stands; reversing it again would put
    // the text where the long 4 belongs. The member adds 4 to data, so 1 becomes 5.
    VARIANT comOrder[3] = {MakeVariantBstrRef(&text), MakeVariantLongRef(&data), MakeVariantLong(4)};
    const DISPPARAMS params{comOrder, nullptr, 3, 0};
    VARIANT result;
    ASSERT_EQ(CallDispatchParams(m_object.Get(), 3, DispatchKind::Method, params, &result), S_OK);
    EXPECT_EQ(data, 5);
    EXPECT_EQ(BstrView(text), u"answered");
    SysFreeString(text);
    VARIANT value = MakeVariantLong(33);
    // Unlike the direct Invoke in PropertyGetAndPut, this put comes without the DISPID_PROPERTYPUT
    // name. The value must reach the member all the same, as the get below confirms.
    ASSERT_EQ(CallDispatchParams(m_object.Get(), 5, DispatchKind::PropertyPut, DISPPARAMS{&value, nullptr, 1, 0}),
              S_OK);
    ASSERT_EQ(CallDispatch(m_object.Get(), 5, DispatchKind::PropertyGet, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, 33);
}

// The class object of an in-process server: what it creates, what it refuses, and where locks go.
TEST(ComClassFactoryTest, CreatesRefusesAndLocks) {
    // Static, so that the lambdas can use these variables without capturing them. They keep their
    // values for the life of the process.
    static bool deleted = false;
    static int locks = 0;
    static bool outOfMemory = false;
    // The creator returns an object with one reference, or null to stand for failed memory. The
    // second function receives each LockServer call and keeps the count outside the factory.
    ClassFactory<> factory([]() -> IDispatch* { return outOfMemory ? nullptr : new TestDispatch(&deleted); },
                           [](bool lock) { locks += lock ? 1 : -1; });

    void* object = nullptr;
    ASSERT_EQ(factory.CreateInstance(nullptr, IID_IDispatch, &object), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(deleted);
    // A count of 0 shows that the factory gave up its creation reference after QueryInterface had
    // added the caller's. Had it kept one, the object would never be deleted.
    EXPECT_EQ(static_cast<IDispatch*>(object)->Release(), 0u);  // the caller holds the only reference
    EXPECT_TRUE(deleted);

    // The flag is still true from the first object and must be reset, or the check for the refused
    // one would pass without a deletion.
    deleted = false;
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(deleted);  // refused objects do not stay behind

    ComPtr<IUnknown> outer = ComPtr<IUnknown>::Attach(new TestDispatch(&deleted));
    // An outer object asks for aggregation, which the factory does not support. outer shares the
    // deleted flag, which is not examined again after this point.
    EXPECT_EQ(factory.CreateInstance(outer.Get(), IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
    outOfMemory = true;
    // A null from the creator becomes E_OUTOFMEMORY instead of a call through a null pointer.
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDispatch, &object), E_OUTOFMEMORY);
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);

    EXPECT_EQ(factory.QueryInterface(IID_IClassFactory, &object), S_OK);
    EXPECT_EQ(object, static_cast<IClassFactory*>(&factory));
    EXPECT_EQ(factory.QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    factory.LockServer(TRUE_);
    factory.LockServer(TRUE_);
    factory.LockServer(FALSE_);
    // Two locks and one unlock: 1 + 1 - 1 leaves 1. Each call must be passed on, not merely the
    // change between locked and unlocked.
    EXPECT_EQ(locks, 1);
}

}  // namespace
