// The C interface for applications (trwpos.h): the calls of a device, each run on the device's own thread.
#include "trwpos/trwpos.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "control/capi/Device.h"
#include "platform/Com.h"
#include "platform/DispatchCall.h"
#include "platform/Text.h"

using namespace trwpos_impl;
using platform::VARIANT;

extern "C" {

// The name becomes an Arg through In, so a null name is passed on as empty text.
long trwpos_open(trwpos_device* device, const char* name) {
    return CallMethod(device, u"Open", {name});
}

long trwpos_claim(trwpos_device* device, long timeout) {
    return CallMethod(device, u"ClaimDevice", {timeout});
}

// Enabling is a property put, which has no result of its own as a method has, so Put gives the
// ResultCode it left. The lambda may capture by reference because Call gives back the result of
// the body, which has therefore run by then.
long trwpos_enable(trwpos_device* device) {
    return Call(device, [&] { return Put(device, u"DeviceEnabled", platform::MakeVariantBool(true)); });
}

long trwpos_disable(trwpos_device* device) {
    return Call(device, [&] { return Put(device, u"DeviceEnabled", platform::MakeVariantBool(false)); });
}

long trwpos_release(trwpos_device* device) {
    return CallMethod(device, u"ReleaseDevice", {});
}

long trwpos_close(trwpos_device* device) {
    return CallMethod(device, u"Close", {});
}

long trwpos_result_code(trwpos_device* device) {
    return Call(device, [&] { return ResultCode(device); });
}

// Gives 0 both for "no extended code" and when the property cannot be read or converted to a long,
// so the value means something only beside an OPOS_E_EXTENDED result.
long trwpos_result_code_extended(trwpos_device* device) {
    return Call(device, [&] {
        // A refused call never reached the Control Object, whose extended code would still belong
        // to an earlier call; 0 is given instead of that stale value.
        if (device->ownResult) return 0L;
        VARIANT result;
        platform::VariantInit(&result);
        long value = 0;
        if (platform::SUCCEEDED(
                Dispatch(device, u"ResultCodeExtended", platform::DispatchKind::PropertyGet, {}, &result)) &&
            platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
            value = result.lVal;
        platform::VariantClear(&result);
        return value;
    });
}

long trwpos_print_normal(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"PrintNormal", {station, data});
}

long trwpos_print_immediate(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"PrintImmediate", {station, data});
}

long trwpos_print_two_normal(trwpos_device* device, long stations, const char* data1, const char* data2) {
    return CallMethod(device, u"PrintTwoNormal", {stations, data1, data2});
}

long trwpos_print_barcode(trwpos_device* device, long station, const char* data, long symbology, long height,
                          long width, long alignment, long textPosition) {
    return CallMethod(device, u"PrintBarCode",
                      {station, data, symbology, height, width, alignment, textPosition});
}

long trwpos_print_bitmap(trwpos_device* device, long station, const char* fileName, long width,
                         long alignment) {
    return CallMethod(device, u"PrintBitmap", {station, fileName, width, alignment});
}

// Null data is accepted only with size 0, which sends an empty string. The bytes are widened on
// the caller's thread, before CallMethod hands them to the device's own.
long trwpos_print_memory_bitmap(trwpos_device* device, long station, const void* data, size_t size, long type,
                                long width, long alignment) {
    if (!data && size) return OPOS_E_ILLEGAL;
    // One byte a character, as OPOS passes binary data in a string.
    std::u16string bytes;
    // A bitmap can be large, and a C application cannot catch a C++ exception, so a failed
    // allocation becomes a result code.
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return OPOS_E_FAILURE;
    }
    // Reading through unsigned char keeps the high byte of each character zero: 0xFF becomes
    // 0x00FF, where a signed char would give 0xFFFF.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<const unsigned char*>(data)[i];
    return CallMethod(device, u"PrintMemoryBitmap", {station, std::move(bytes), type, width, alignment});
}

long trwpos_set_bitmap(trwpos_device* device, long bitmapNumber, long station, const char* fileName,
                       long width, long alignment) {
    return CallMethod(device, u"SetBitmap", {bitmapNumber, station, fileName, width, alignment});
}

long trwpos_set_logo(trwpos_device* device, long location, const char* data) {
    return CallMethod(device, u"SetLogo", {location, data});
}

long trwpos_cut_paper(trwpos_device* device, long percentage) {
    return CallMethod(device, u"CutPaper", {percentage});
}

long trwpos_mark_feed(trwpos_device* device, long type) {
    return CallMethod(device, u"MarkFeed", {type});
}

long trwpos_transaction_print(trwpos_device* device, long station, long control) {
    return CallMethod(device, u"TransactionPrint", {station, control});
}

long trwpos_rotate_print(trwpos_device* device, long station, long rotation) {
    return CallMethod(device, u"RotatePrint", {station, rotation});
}

long trwpos_validate_data(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"ValidateData", {station, data});
}

long trwpos_clear_output(trwpos_device* device) {
    return CallMethod(device, u"ClearOutput", {});
}

long trwpos_check_health(trwpos_device* device, long level) {
    return CallMethod(device, u"CheckHealth", {level});
}

// The one string argument works both ways: it takes the names in and brings the statistics back.
// The caller frees *result with trwpos_free; result may be null when only the code is wanted.
long trwpos_retrieve_statistics(trwpos_device* device, const char* names, char** result) {
    // Cleared before Call, so the pointer is defined even when the body never runs, as without a
    // device.
    if (result) *result = nullptr;
    return Call(device, [&] {
        platform::BSTR text = platform::SysAllocString(In(names));
        // Passed by reference, so the method may put another string in text; the copy and the free
        // below must therefore use text as it stands after the call.
        const long code = Method(device, u"RetrieveStatistics", {platform::MakeVariantBstrRef(&text)});
        if (result) *result = CopyOut(platform::BstrView(text));
        platform::SysFreeString(text);
        return code;
    });
}

// Both data and stringIn/stringOut are in-out pairs, and each pointer may be null: a missing
// number goes in as 0, a missing text as empty, and what comes back for it is dropped.
long trwpos_direct_io(trwpos_device* device, long command, long* data, const char* stringIn,
                      char** stringOut) {
    if (stringOut) *stringOut = nullptr;
    return Call(device, [&] {
        // A separate variable, because the reference must point to a platform::LONG, which need
        // not be as wide as the caller's long.
        platform::LONG number = data ? static_cast<platform::LONG>(*data) : 0;
        platform::BSTR text = platform::SysAllocString(In(stringIn));
        const long code = Method(
            device, u"DirectIO",
            {Long(command), platform::MakeVariantLongRef(&number), platform::MakeVariantBstrRef(&text)});
        if (data) *data = number;
        if (stringOut) *stringOut = CopyOut(platform::BstrView(text));
        platform::SysFreeString(text);
        return code;
    });
}

long trwpos_open_drawer(trwpos_device* device) {
    return CallMethod(device, u"OpenDrawer", {});
}

long trwpos_wait_for_drawer_close(trwpos_device* device, long beepTimeout, long beepFrequency,
                                  long beepDuration, long beepDelay) {
    return CallMethod(device, u"WaitForDrawerClose", {beepTimeout, beepFrequency, beepDuration, beepDelay});
}

// *value is written only on success; after a failure it keeps what the caller had in it.
long trwpos_get_number(trwpos_device* device, const char* property, long* value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            // Handled ahead of the conversion because VARIANT_TRUE is -1: converted to a long, a
            // true property would read as -1 instead of 1.
            if (result.vt == platform::VT_BOOL) {
                *value = result.boolVal != platform::VARIANT_FALSE ? 1 : 0;
            } else if (platform::SUCCEEDED(
                           platform::VariantChangeType(&result, &result, 0, platform::VT_I4))) {
                *value = result.lVal;
            } else {
                // The get itself succeeded, so the mismatch has to be recorded here for the call
                // to count as refused.
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

long trwpos_set_number(trwpos_device* device, const char* property, long value) {
    if (!property) return OPOS_E_ILLEGAL;
    return Call(device, [&] { return Put(device, In(property), Long(value)); });
}

// Takes text properties only: a number or boolean is refused, not formatted. On success the caller
// owns *value and frees it with trwpos_free; otherwise it is null.
long trwpos_get_string(trwpos_device* device, const char* property, char** value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    *value = nullptr;
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            if (result.vt == platform::VT_BSTR) {
                *value = CopyOut(platform::BstrView(result.bstrVal));
                // CopyOut gives null only when out of memory, so success always comes with a
                // string.
                if (!*value) code = OPOS_E_FAILURE;
            } else {
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

long trwpos_set_string(trwpos_device* device, const char* property, const char* value) {
    if (!property) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        // Held in a local so that the string lives until Put has returned.
        platform::BStr text(In(value));
        return Put(device, In(property), platform::MakeVariantBstr(text.Get()));
    });
}

// Calls any method by name. Each argument is turned into a VARIANT by its type, and the two
// reference types are written back into args afterwards. For example, a TRWPOS_ARG_LONG_REF
// holding 5 goes in through numbers[i]; if the method stores 7 there, args[i].number is 7 on
// return.
long trwpos_invoke(trwpos_device* device, const char* method, trwpos_arg* args, size_t count) {
    if (!method || (!args && count)) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        // Both vectors get their full size now and must not grow later: the VARIANTs hold the
        // addresses of their elements, which a reallocation would leave dangling. Slot i belongs
        // to args[i].
        std::vector<platform::LONG> numbers(count);
        std::vector<platform::BSTR> strings(count, nullptr);
        std::vector<VARIANT> values;
        for (size_t i = 0; i < count; ++i) {
            const trwpos_arg& a = args[i];
            switch (a.type) {
                case TRWPOS_ARG_LONG:
                    values.push_back(Long(a.number));
                    break;
                case TRWPOS_ARG_BOOL:
                    values.push_back(platform::MakeVariantBool(a.number != 0));
                    break;
                case TRWPOS_ARG_STRING:
                    strings[i] = platform::SysAllocString(In(a.string));
                    values.push_back(platform::MakeVariantBstr(strings[i]));
                    break;
                case TRWPOS_ARG_LONG_REF:
                    numbers[i] = static_cast<platform::LONG>(a.number);
                    values.push_back(platform::MakeVariantLongRef(&numbers[i]));
                    break;
                case TRWPOS_ARG_STRING_REF:
                    strings[i] = platform::SysAllocString(In(a.string));
                    values.push_back(platform::MakeVariantBstrRef(&strings[i]));
                    break;
                default:
                    // Slots not yet filled are null, which SysFreeString ignores, so the whole
                    // vector can be freed at any point of the loop. The method is not called and
                    // args stays as it was.
                    for (platform::BSTR s : strings) platform::SysFreeString(s);
                    return Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        const long code = Method(device, In(method), std::move(values));
        // Runs whatever the code is, so reference arguments are written back after a failed call
        // too. A string reference gets a new copy to be freed with trwpos_free; it replaces the
        // caller's input pointer, which the caller must still hold elsewhere if that needs
        // freeing.
        for (size_t i = 0; i < count; ++i) {
            if (args[i].type == TRWPOS_ARG_LONG_REF) args[i].number = numbers[i];
            if (args[i].type == TRWPOS_ARG_STRING_REF)
                args[i].string = CopyOut(platform::BstrView(strings[i]));
            platform::SysFreeString(strings[i]);
        }
        return code;
    });
}

// Unlike the typed getters, lets the property's own type choose the form: text and booleans keep
// theirs, and whatever else converts to a long is given as TRWPOS_ARG_LONG. A failed get leaves
// the long 0 set at the start.
long trwpos_get_property(trwpos_device* device, const char* property, trwpos_arg* value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    *value = trwpos_arg{TRWPOS_ARG_LONG, 0, nullptr};
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            // Tested before the conversion, so that text made of digits stays text.
            if (result.vt == platform::VT_BSTR) {
                value->type = TRWPOS_ARG_STRING;
                value->string = CopyOut(platform::BstrView(result.bstrVal));
                if (!value->string) code = OPOS_E_FAILURE;
            } else if (result.vt == platform::VT_BOOL) {
                value->type = TRWPOS_ARG_BOOL;
                value->number = result.boolVal != platform::VARIANT_FALSE ? 1 : 0;
            } else if (platform::SUCCEEDED(
                           platform::VariantChangeType(&result, &result, 0, platform::VT_I4))) {
                // The type is already TRWPOS_ARG_LONG from the reset above.
                value->number = result.lVal;
            } else {
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

// Stored on the device's thread, the one that delivers events, so no event can meet a new handler
// with an old context. It needs no open device and can be called before trwpos_open.
long trwpos_set_event_handler(trwpos_device* device, trwpos_event_handler handler, void* context) {
    return Call(device, [&] {
        device->handler = handler;
        device->context = context;
        return static_cast<long>(OPOS_SUCCESS);
    });
}

}  // extern "C"
