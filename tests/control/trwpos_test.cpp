// The C interface for applications (trwpos.h) on the simulated printer: devices by name or alias, result
// codes and their names, properties and methods by name, events on the device's thread without any pumping.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServerRegistration.h"
#include "common/config/DeviceEntry.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/UsbRestart.h"
#include "tools/simulator/PrinterSimulator.h"
#include "trwpos/trwpos.hpp"

namespace {

using namespace std::chrono_literals;

/// What a handler saw; filled on the device thread, read by the test.
struct Seen {
    // Record holds this while it appends, and tests hold it while they walk events or threads
    // directly. Has, Count and Dump lock it themselves, so calling them with it held would
    // deadlock: std::mutex is not recursive.
    std::mutex mutex;
    std::vector<trwpos_event> events;
    // One id per event, at the same index as in events.
    std::vector<platform::DWORD> threads;
    long coverOpenInHandler = -1;  ///< CoverOpen read from inside the StatusUpdate handler
    // What Record returns for an Error event, and so what the device does with the failed output;
    // a test changes it to ask for a retry.
    long errorResponse = OPOS_ER_CLEAR;

    // Text for failure messages: one "type:data:result_code" group per event, in order of arrival.
    std::string Dump() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (const trwpos_event& e : events)
            text += std::to_string(e.type) + ":" + std::to_string(e.data) + ":" +
                    std::to_string(e.result_code) + " ";
        return text;
    }
    // Type and data must match in the same event, since cover and drawer changes share the status
    // type and differ just in data.
    bool Has(trwpos_event_type type, long data) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(events.begin(), events.end(),
                           [&](const trwpos_event& e) { return e.type == type && e.data == data; });
    }
    std::size_t Count(trwpos_event_type type) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(events.begin(), events.end(),
                             [&](const trwpos_event& e) { return e.type == type; });
    }
    /// Waits (without pumping anything) until pred holds or 5 s passed.
    template <class Pred>
    bool WaitFor(Pred pred) {
        // 500 rounds of 10 ms make the 5 s. The mutex is not held while sleeping, so the handler
        // can append, and pred is asked once more after the last sleep so that a late arrival
        // still counts.
        for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(10ms);
        return pred();
    }
};

// The event handler the tests install; context is the Seen of the test. It runs on the device's
// thread, so all it learns goes into Seen for the test thread to check.
long Record(trwpos_device* device, trwpos_event* event, void* context) {
    Seen* seen = static_cast<Seen*>(context);
    // -1 stands for "not read". The property is read before the mutex is taken, so the lock is not
    // held across a call into the device.
    long coverOpen = -1;
    if (event->type == TRWPOS_EVENT_STATUS_UPDATE && event->data == PTR_SUE_COVER_OPEN)
        trwpos_get_number(device, "CoverOpen", &coverOpen);  // a call from inside the handler runs at once
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->events.push_back(*event);
    seen->threads.push_back(platform::GetCurrentThreadId());
    // Stored just when this event caused a read, so later events do not overwrite the value with
    // -1.
    if (coverOpen != -1) seen->coverOpenInHandler = coverOpen;
    // The return value serves as the response to an Error event; other events get 0.
    return event->type == TRWPOS_EVENT_ERROR ? seen->errorResponse : 0;
}

// Lets unique_ptr give back the handle on each way out of a test, including a failed ASSERT.
// unique_ptr does not call the deleter for a null handle.
struct DeviceDeleter {
    void operator()(trwpos_device* d) const { trwpos_free_device(d); }
};
using Device = std::unique_ptr<trwpos_device, DeviceDeleter>;

// Gives each test a private store and lock directory, registered servers, a started simulator, and
// the entries "Printer" (alias "Till 1") and "Drawer". The tests then use nothing but the trwpos
// functions and m_printer, which plays the hardware side.
class TrwPosTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-capi-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::create_directories(m_dir / "locks");
        platform::SetRegistryStorePath((m_dir / "config.db").string());
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
        platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        // Saved after Start, with the link of the running simulator as the interface to open.
        printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
        printer.aliases = {u"Till 1"};
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Printer";
        drawer.pinOpen = 1;
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }
    void TearDown() override {
        m_printer.reset();
        platform::CoFreeUnusedLibraries();
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Creates a device and takes it through open, claim and enable. Fatal assertions need a void
    // function, so the steps use EXPECT and the handle is returned even if one of them fails: a
    // non-null result proves the creation, not the later steps.
    Device Ready(trwpos_device_class deviceClass, const char* name) {
        trwpos_device* raw = nullptr;
        EXPECT_EQ(trwpos_new(deviceClass, &raw), OPOS_SUCCESS);
        // The handle gets its owner before anything else can fail; a null handle is returned as an
        // empty Device.
        Device device(raw);
        if (!raw) return device;
        EXPECT_EQ(trwpos_open(raw, name), OPOS_SUCCESS);
        EXPECT_EQ(trwpos_claim(raw, 1000), OPOS_SUCCESS);
        EXPECT_EQ(trwpos_enable(raw), OPOS_SUCCESS);
        return device;
    }
    // Plain byte search in what the simulator received, so text is found wherever it stands
    // between printer commands, as long as no command splits it.
    bool Received(const std::string& text) const {
        const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

TEST_F(TrwPosTest, PrintsByAliasAndReadsPropertiesAndStrings) {
    Device printer = Ready(TRWPOS_POSPRINTER, "Till 1");
    ASSERT_TRUE(printer);
    trwpos_device* p = printer.get();
    // The text is UTF-8: E2 82 AC is the euro sign. The check below looks for " 12.50" without the
    // sign, whose bytes on the wire depend on the printer's encoding. The ESC|bC and ESC|N
    // sequences switch to bold and back to normal; they stand outside "Thanks", so the word
    // arrives in one piece.
    EXPECT_EQ(trwpos_print_normal(p, PTR_S_RECEIPT, "Total \xE2\x82\xAC 12.50\n\x1b|bCThanks\x1b|N\n"),
              OPOS_SUCCESS);
    EXPECT_EQ(trwpos_print_barcode(p, PTR_S_RECEIPT, "12345678", PTR_BCS_Code128, 80, 2, PTR_BC_CENTER,
                                   PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    // The argument is the percentage of the paper to cut, so 100 is a full cut.
    EXPECT_EQ(trwpos_cut_paper(p, 100), OPOS_SUCCESS);
    EXPECT_EQ(trwpos_result_code(p), OPOS_SUCCESS);
    EXPECT_TRUE(m_printer->WaitForData(1, 2000ms));
    EXPECT_TRUE(Received(" 12.50"));
    EXPECT_TRUE(Received("Thanks"));
    EXPECT_TRUE(Received("12345678"));

    // Starts at -1 so that a call which reports success without writing the number fails the range
    // check.
    long value = -1;
    EXPECT_EQ(trwpos_get_number(p, "RecLineChars", &value), OPOS_SUCCESS);
    EXPECT_GT(value, 30);
    EXPECT_EQ(trwpos_get_number(p, "CapRecBarCode", &value), OPOS_SUCCESS);
    EXPECT_EQ(value, 1) << "a boolean property reads as 1";
    char* text = nullptr;
    // The returned string belongs to the caller and goes back through trwpos_free. The same
    // variable serves each string call below, so it is freed before it is used again.
    EXPECT_EQ(trwpos_get_string(p, "DeviceName", &text), OPOS_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).size(), 0u);
    trwpos_free(text);
    EXPECT_EQ(trwpos_retrieve_statistics(p, "", &text), OPOS_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("UPOSStat"), std::string::npos) << text;
    trwpos_free(text);

    // Properties as the type they have.
    const struct {
        const char* property;
        trwpos_arg_type type;
    } typed[] = {{"RecLineChars", TRWPOS_ARG_LONG},
                 {"CapRecBarCode", TRWPOS_ARG_BOOL},
                 {"DeviceName", TRWPOS_ARG_STRING}};
    for (const auto& t : typed) {
        // Zeroed for each row, so a string pointer can only come from this call.
        trwpos_arg got{};
        EXPECT_EQ(trwpos_get_property(p, t.property, &got), OPOS_SUCCESS) << t.property;
        EXPECT_EQ(got.type, t.type) << t.property;
        // The string pointer is set for the string property alone; for the number and the boolean
        // it stays null.
        EXPECT_EQ(got.string != nullptr, t.type == TRWPOS_ARG_STRING) << t.property;
        // Called on every row, so for the two rows without a string it receives null.
        trwpos_free(got.string);
    }

    // The station's settings by name: set, then read back.
    const struct {
        // MapMode is written twice with different values: this shows that a write really changes
        // what is read back, and it leaves the device in dots for the calls that follow.
        const char* property;
        long value;
    } settings[] = {{"MapMode", PTR_MM_METRIC}, {"MapMode", PTR_MM_DOTS}, {"FlagWhenIdle", 1}};
    for (const auto& c : settings) {
        EXPECT_EQ(trwpos_set_number(p, c.property, c.value), OPOS_SUCCESS) << c.property;
        EXPECT_EQ(trwpos_get_number(p, c.property, &value), OPOS_SUCCESS) << c.property;
        EXPECT_EQ(value, c.value) << c.property;
    }
    EXPECT_EQ(trwpos_get_string(p, "RecLineCharsList", &text), OPOS_SUCCESS);
    EXPECT_NE(std::string(text).size(), 0u);
    trwpos_free(text);

    // A method by name.
    trwpos_arg args[] = {{TRWPOS_ARG_LONG, OPOS_CH_INTERNAL, nullptr}};
    // The last argument is the number of entries in args. The method's own OPOS code comes back as
    // the return value.
    EXPECT_EQ(trwpos_invoke(p, "CheckHealth", args, 1), OPOS_SUCCESS);
    // CheckHealth leaves its findings in this property, so it is read after the call.
    EXPECT_EQ(trwpos_get_string(p, "CheckHealthText", &text), OPOS_SUCCESS);
    EXPECT_NE(std::string(text).find("Internal"), std::string::npos) << text;
    trwpos_free(text);
    // Closes explicitly; the Device still owns the handle and frees it at the end of the test.
    EXPECT_EQ(trwpos_close(p), OPOS_SUCCESS);
}

// One handle is taken through closed, opened, claimed and enabled, and at each stage a call that
// comes too early is refused with the code for that stage.
TEST_F(TrwPosTest, RefusalsAnswerAndLeaveTheResultCode) {
    trwpos_device* raw = nullptr;
    ASSERT_EQ(trwpos_new(TRWPOS_POSPRINTER, &raw), OPOS_SUCCESS);
    Device printer(raw);
    EXPECT_EQ(trwpos_print_normal(raw, PTR_S_RECEIPT, "x"), OPOS_E_CLOSED);
    // A failed open leaves the handle usable: the same one opens "Printer" two steps later.
    EXPECT_EQ(trwpos_open(raw, "NoSuchPrinter"), OPOS_E_NOEXIST);
    EXPECT_EQ(trwpos_result_code(raw), OPOS_E_NOEXIST);
    ASSERT_EQ(trwpos_open(raw, "Printer"), OPOS_SUCCESS);
    EXPECT_EQ(trwpos_print_normal(raw, PTR_S_RECEIPT, "x"), OPOS_E_NOTCLAIMED);
    ASSERT_EQ(trwpos_claim(raw, 1000), OPOS_SUCCESS);
    ASSERT_EQ(trwpos_enable(raw), OPOS_SUCCESS);

    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer and a row
        // can hold any call.
        long (*call)(trwpos_device*);
        long code;
    } cases[] = {
        {"interactive health check",
         [](trwpos_device* d) { return trwpos_check_health(d, OPOS_CH_INTERACTIVE); }, OPOS_E_ILLEGAL},
        {"journal station", [](trwpos_device* d) { return trwpos_print_normal(d, PTR_S_JOURNAL, "x"); },
         OPOS_E_ILLEGAL},
        {"unknown property",
         [](trwpos_device* d) {
             long v = 0;
             return trwpos_get_number(d, "NoSuchProperty", &v);
         },
         OPOS_E_ILLEGAL},
        {"unknown method", [](trwpos_device* d) { return trwpos_invoke(d, "Frobnicate", nullptr, 0); },
         OPOS_E_ILLEGAL},
        {"wrong argument count", [](trwpos_device* d) { return trwpos_invoke(d, "CutPaper", nullptr, 0); },
         OPOS_E_ILLEGAL},
        {"drawer method on a printer", [](trwpos_device* d) { return trwpos_open_drawer(d); },
         OPOS_E_ILLEGAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(raw), c.code) << c.what;
        // The refusal must also be readable afterwards, even for a name or an argument count that
        // matches nothing on the device. Each row would otherwise find the code of an earlier
        // call.
        EXPECT_EQ(trwpos_result_code(raw), c.code) << c.what;
    }
    m_printer->SetPaperOut(true);
    long empty = 0;
    // The paper state reaches the driver with some delay, so it is polled, at most 100 times with
    // 20 ms between. Printing earlier could still succeed and spoil the next check.
    for (int i = 0; i < 100 && empty == 0; ++i) {
        trwpos_get_number(raw, "RecEmpty", &empty);
        std::this_thread::sleep_for(20ms);
    }
    // OPOS_E_EXTENDED says just that the reason is in the extended code, which here names the
    // empty receipt paper.
    EXPECT_EQ(trwpos_print_normal(raw, PTR_S_RECEIPT, "x\n"), OPOS_E_EXTENDED);
    EXPECT_EQ(trwpos_result_code_extended(raw), OPOS_EPTR_REC_EMPTY);

    // Names of result codes.
    const struct {
        // The extended code matters when the code is OPOS_E_EXTENDED and the number is known. 999
        // is not, so the name falls back to "OPOS_E_EXTENDED"; a code such as 12345 that matches
        // nothing gives "OPOS_E_UNKNOWN".
        long code, extended;
        const char* name;
    } names[] = {{OPOS_SUCCESS, 0, "OPOS_SUCCESS"},
                 {OPOS_E_ILLEGAL, 0, "OPOS_E_ILLEGAL"},
                 {OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY, "OPOS_EPTR_REC_EMPTY"},
                 {OPOS_E_EXTENDED, 999, "OPOS_E_EXTENDED"},
                 {12345, 0, "OPOS_E_UNKNOWN"}};
    for (const auto& n : names) EXPECT_STREQ(trwpos_result_name(n.code, n.extended), n.name) << n.code;

    // A null device is answered with a code instead of being dereferenced.
    EXPECT_EQ(trwpos_print_normal(nullptr, PTR_S_RECEIPT, "x"), OPOS_E_ILLEGAL);
    // trwpos_new sets the output to null when it refuses. Overwriting raw loses nothing, because
    // printer still owns the first handle.
    EXPECT_EQ(trwpos_new(static_cast<trwpos_device_class>(7), &raw), OPOS_E_ILLEGAL);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(TrwPosTest, EventsReachTheHandlerOnTheDeviceThreadWithoutPumping) {
    // Declared before the device on purpose: locals are destroyed in reverse order, so the context
    // outlives the device whose thread may still be calling the handler.
    Seen seen;
    Device printer = Ready(TRWPOS_POSPRINTER, "Printer");
    ASSERT_TRUE(printer);
    ASSERT_EQ(trwpos_set_event_handler(printer.get(), &Record, &seen), OPOS_SUCCESS);
    m_printer->SetCoverOpen(true);
    EXPECT_TRUE(seen.WaitFor([&] { return seen.Has(TRWPOS_EVENT_STATUS_UPDATE, PTR_SUE_COVER_OPEN); }));
    {
        // The lock covers just this block; WaitFor below runs predicates that lock the same mutex.
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.coverOpenInHandler, 1);
        // No event may have run on the test's own thread, which is asleep or waiting while they
        // arrive.
        for (platform::DWORD id : seen.threads) EXPECT_NE(id, platform::GetCurrentThreadId());
    }
    m_printer->SetCoverOpen(false);
    EXPECT_TRUE(seen.WaitFor([&] { return seen.Has(TRWPOS_EVENT_STATUS_UPDATE, PTR_SUE_COVER_OK); }));

    // Asynchronous output: the handler's answer to the Error event is the response. Retry while the printer
    // is unplugged; the receipt prints once it is back, and OutputComplete follows.
    seen.errorResponse = OPOS_ER_RETRY;
    ASSERT_EQ(trwpos_set_number(printer.get(), "AsyncMode", 1), OPOS_SUCCESS);
    m_printer->Unplug();
    // The printer is already unplugged, yet the call succeeds: in asynchronous mode it queues the
    // output, and the failure comes later as an Error event.
    EXPECT_EQ(trwpos_print_normal(printer.get(), PTR_S_RECEIPT, "After the replug\n"), OPOS_SUCCESS);
    long outputId = 0;
    // Read right after the print, while it still names this request. The OutputComplete event
    // carries the same number in data.
    EXPECT_EQ(trwpos_get_number(printer.get(), "OutputID", &outputId), OPOS_SUCCESS);
    // At least one, not exactly one: with the retry response the output may fail several times
    // before the printer is back.
    EXPECT_TRUE(seen.WaitFor([&] { return seen.Count(TRWPOS_EVENT_ERROR) >= 1; })) << seen.Dump();
    // Plugged in only after an Error event was seen, so the receipt can print just because the
    // handler answered with a retry.
    ASSERT_TRUE(m_printer->Replug());
    EXPECT_TRUE(seen.WaitFor([&] { return seen.Has(TRWPOS_EVENT_OUTPUT_COMPLETE, outputId); }))
        << seen.Dump();
    EXPECT_TRUE(Received("After the replug"));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // The first Error event is enough; its locus and code must describe a failed output.
        const auto error = std::find_if(seen.events.begin(), seen.events.end(),
                                        [](const trwpos_event& e) { return e.type == TRWPOS_EVENT_ERROR; });
        ASSERT_NE(error, seen.events.end());
        EXPECT_EQ(error->error_locus, OPOS_EL_OUTPUT);
        EXPECT_NE(error->result_code, OPOS_SUCCESS);
    }

    // After the handler is removed it is not called again.
    ASSERT_EQ(trwpos_set_event_handler(printer.get(), nullptr, nullptr), OPOS_SUCCESS);
    // The cover was closed again earlier, so opening it now is a real change that would add a
    // status event if the handler were still set.
    const std::size_t before = seen.Count(TRWPOS_EVENT_STATUS_UPDATE);
    m_printer->SetCoverOpen(true);
    // That nothing happens cannot be waited for, so the test allows a fixed 300 ms before it
    // compares the counts.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(seen.Count(TRWPOS_EVENT_STATUS_UPDATE), before);
    m_printer->SetCoverOpen(false);
}

TEST_F(TrwPosTest, DrawerOpensAndWaitsForItToClose) {
    Seen seen;
    Device drawer = Ready(TRWPOS_CASHDRAWER, "Drawer");
    ASSERT_TRUE(drawer);
    ASSERT_EQ(trwpos_set_event_handler(drawer.get(), &Record, &seen), OPOS_SUCCESS);
    // Set before the drawer opens, so it shuts 600 ms later without help from the test.
    m_printer->SetDrawerAutoClose(600ms);
    EXPECT_EQ(trwpos_open_drawer(drawer.get()), OPOS_SUCCESS);
    // The arguments are the beep timeout, frequency, duration and delay. The drawer closes after
    // 600 ms, well before the 5000 ms timeout at which beeping would start, so the call returns by
    // the closing alone.
    EXPECT_EQ(trwpos_wait_for_drawer_close(drawer.get(), 5000, 1000, 100, 500), OPOS_SUCCESS);
    long opened = -1;
    EXPECT_EQ(trwpos_get_number(drawer.get(), "DrawerOpened", &opened), OPOS_SUCCESS);
    EXPECT_EQ(opened, 0);
    // The wait above and the event are separate paths, so the event may arrive slightly after the
    // wait has returned.
    EXPECT_TRUE(seen.WaitFor([&] { return seen.Has(TRWPOS_EVENT_STATUS_UPDATE, CASH_SUE_DRAWERCLOSED); }))
        << seen.Dump();
    // Freed while open, claimed and enabled: the device is released for the next user.
    drawer.reset();
    // Ready expects the claim to succeed, which it could not while the freed handle still held the
    // drawer.
    Device again = Ready(TRWPOS_CASHDRAWER, "Drawer");
    EXPECT_TRUE(again);
}

TEST_F(TrwPosTest, WithoutTheControlObjectRegistered) {
    platform::HMODULE module = platform::LoadLibrary(trw::testing::ControlLibraryPath());
    ASSERT_NE(module, nullptr);
    auto unregister = reinterpret_cast<platform::DllUnregisterServerFn>(
        platform::GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_EQ(unregister(), platform::S_OK);
    platform::FreeLibrary(module);
    // A deliberately non-null value that is not dereferenced: the null check at the end then
    // proves that trwpos_new wrote the output itself.
    trwpos_device* raw = reinterpret_cast<trwpos_device*>(&module);
    EXPECT_EQ(trwpos_new(TRWPOS_POSPRINTER, &raw), OPOS_E_NOSERVICE);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace

namespace {

// The C++ header over the same devices: RAII, exceptions that carry the code and its name.
TEST_F(TrwPosTest, CppDevicesThrowErrorsThatNameTheResultCode) {
    try {
        // The constructor opens the device and throws, so no object exists and control must not
        // reach the next line.
        trwpos::Printer missing("NoSuchPrinter");
        ADD_FAILURE() << "no exception";
    } catch (const trwpos::Error& e) {
        EXPECT_EQ(e.code(), OPOS_E_NOEXIST);
        EXPECT_STREQ(e.name(), "OPOS_E_NOEXIST");
        // what() puts the failed method before the name of the code, here "Open: OPOS_E_NOEXIST".
        EXPECT_STREQ(e.what(), "Open: OPOS_E_NOEXIST");
    }
    // Raised on the device thread and read here, hence atomic. It is declared outside the block so
    // that it outlives the printer whose handler refers to it.
    std::atomic<int> statusEvents{0};
    {
        trwpos::Printer printer("Till 1");
        printer.on_event([&](trwpos::Event& e) -> long {
            // Counted before the throw, so a count above 0 shows that the handler ran and threw
            // while the test went on.
            ++statusEvents;
            throw std::runtime_error("a handler's exception stays on the device thread " +
                                     std::to_string(e.data));
        });
        printer.print_normal(PTR_S_RECEIPT, "C++\n");
        EXPECT_GT(printer.number("RecLineChars"), 30);
        EXPECT_TRUE(printer.flag("CapRecPapercut"));
        try {
            printer.check_health(OPOS_CH_INTERACTIVE);
            ADD_FAILURE() << "no exception";
        } catch (const trwpos::Error& e) {
            EXPECT_EQ(e.code(), OPOS_E_ILLEGAL);
            // The exception does not clear the device's ResultCode; both report the same refusal.
            EXPECT_EQ(printer.result_code(), OPOS_E_ILLEGAL);
        }
        m_printer->SetCoverOpen(true);
        // At most 250 rounds of 20 ms, which is 5 s, and it ends with the first event.
        for (int i = 0; i < 250 && statusEvents == 0; ++i) std::this_thread::sleep_for(20ms);
        EXPECT_GT(statusEvents, 0);
        m_printer->SetCoverOpen(false);
        // The handle passes to moved while a handler is set. Both objects end with this block, and
        // the device must be freed once.
        trwpos::Printer moved = std::move(printer);
        EXPECT_EQ(moved.get() != nullptr, true);
    }
    // Freed at the end of the scope: released and closed, so another application gets it at once.
    trwpos::Printer again("Printer", 0);
    // Nothing here calls claim: the constructor has already opened and claimed the device.
    EXPECT_TRUE(again.flag("Claimed"));
}

}  // namespace
