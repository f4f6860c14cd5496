// The test Control Object: callbacks found by name, arguments recorded, by-reference answers written.
#include "control/ControlObject.h"

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace control {
namespace {

using platform::DISPID;
using platform::LONG;

// Drives the test Control Object the way a caller would, looking up callback ids by name and then
// invoking them with variant arguments. The object records each call and answers through the
// by-reference arguments, either with a fixed error response or through a handler that the test
// installs. Recording comes before answering, so the stored numbers are the values passed in, and
// a call whose handler fails is recorded too.
TEST(ControlObject, CallbacksFoundByNameInAnyCase) {
    auto object = CControlObject::Create();
    struct Case {
        const char16_t* name;
        DISPID id;
    };
    for (const Case& c :
         {Case{u"SODirectIO", kDispIdSODirectIO}, Case{u"soerror", kDispIdSOError},
          Case{u"SOOUTPUTCOMPLETE", kDispIdSOOutputComplete}, Case{u"SOStatusUpdate", kDispIdSOStatusUpdate},
          Case{u"SOData", platform::DISPID_UNKNOWN}}) {
        // Starts at 0 so that the unknown name passes only if the lookup really writes
        // DISPID_UNKNOWN.
        DISPID id = 0;
        platform::GetDispId(object.Get(), c.name, &id);
        EXPECT_EQ(id, c.id);
    }
}

TEST(ControlObject, RecordsCallsAndWritesTheErrorResponse) {
    auto object = CControlObject::Create();
    LONG response = 203;
    EXPECT_EQ(platform::InvokeMethod(object.Get(), kDispIdSOError,
                                     {platform::MakeVariantLong(114), platform::MakeVariantLong(203),
                                      platform::MakeVariantLong(1), platform::MakeVariantLongRef(&response)}),
              platform::S_OK);
    EXPECT_EQ(response, 203) << "left alone without an answer";

    object->SetErrorResponse(12);
    EXPECT_EQ(platform::InvokeMethod(object.Get(), kDispIdSOError,
                                     {platform::MakeVariantLong(114), platform::MakeVariantLong(203),
                                      platform::MakeVariantLong(1), platform::MakeVariantLongRef(&response)}),
              platform::S_OK);
    EXPECT_EQ(response, 12);

    LONG data = 4;
    platform::BStr text(u"in");
    // Detach hands the string to the raw pointer, because the handler may reallocate it. Attach
    // below takes back whatever the pointer then holds, so the current string is freed once.
    platform::BSTR raw = text.Detach();
    object->SetHandler([](const CallbackCall& call, LONG* longRef, platform::BSTR* textRef) {
        // Fails every method but SODirectIO, which the status update call further down relies on.
        if (call.method != u"SODirectIO") return platform::E_FAIL;
        *longRef = 5;
        platform::SysReAllocString(textRef, u"out");
        return platform::S_OK;
    });
    EXPECT_EQ(platform::InvokeMethod(object.Get(), kDispIdSODirectIO,
                                     {platform::MakeVariantLong(1), platform::MakeVariantLongRef(&data),
                                      platform::MakeVariantBstrRef(&raw)}),
              platform::S_OK);
    text = platform::BStr::Attach(raw);
    EXPECT_EQ(data, 5);
    EXPECT_EQ(text.ToString(), u"out");
    EXPECT_EQ(platform::InvokeMethod(object.Get(), kDispIdSOStatusUpdate, {platform::MakeVariantLong(26)}),
              platform::E_FAIL)
        << "a failing handler fails the call";

    const auto calls = object->GetCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The last number is the response's value at the time of the call. In the same way the
    // SODirectIO entry shows 4 and "in", not the 5 and "out" that the handler wrote.
    EXPECT_EQ(calls[0].numbers, (std::vector<long>{114, 203, 1, 203}));
    EXPECT_EQ(calls[2].method, u"SODirectIO");
    EXPECT_EQ(calls[2].numbers, (std::vector<long>{1, 4}));
    EXPECT_EQ(calls[2].text, u"in");
    EXPECT_EQ(calls[3].eventKind, 5);
    EXPECT_EQ(calls[3].threadId, platform::GetCurrentThreadId());
}

}  // namespace
}  // namespace control
