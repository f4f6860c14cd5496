// The printer and cash drawer of this system for C++17 and later applications: RAII devices over the C
// interface (trwpos.h). Link with `pkg-config --cflags --libs trwpos` or CMake's TRWPos::trwpos.
//
// Failures are exceptions (trwpos::Error, carrying the result code, the extended code and the OPOS name):
// a device is opened, claimed and enabled in its constructor, and only an exception can refuse a
// constructor; a refused print is an exceptional turn in a sale that the code around it rarely wants to
// check line by line. Code that must not throw uses the C interface, which answers every call's code.
#ifndef TRWPOS_TRWPOS_HPP
#define TRWPOS_TRWPOS_HPP

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "trwpos/trwpos.h"

namespace trwpos {

/// A call the device refused: what() is "PrintNormal: OPOS_E_EXTENDED (OPOS_EPTR_REC_EMPTY)".
class Error : public std::runtime_error {
public:
    Error(const std::string& call, long code, long extended)
        : std::runtime_error(call + ": " + Name(code, extended)), m_code(code), m_extended(extended) {}
    long code() const noexcept { return m_code; }
    long extended() const noexcept { return m_extended; }
    /// "OPOS_E_ILLEGAL", or the extended code's name with OPOS_E_EXTENDED.
    const char* name() const noexcept { return trwpos_result_name(m_code, m_extended); }

private:
    static std::string Name(long code, long extended) {
        std::string text = trwpos_result_name(code, 0);
        if (code == OPOS_E_EXTENDED) text += std::string(" (") + trwpos_result_name(code, extended) + ")";
        return text;
    }
    long m_code;
    long m_extended;
};

using Event = trwpos_event;
/// An event handler; its answer is the Error event's response (return event.error_response to keep the
/// proposal). It runs on the device's own thread; an exception it throws is dropped there.
using EventHandler = std::function<long(Event& event)>;

/// A POSPrinter or CashDrawer: created and, given a name, opened, claimed and enabled; disabled, released,
/// closed and freed when it goes. Move-only. Every call may come from any thread (trwpos.h, "Threads").
class Device {
public:
    /// The Control Object only; open() it later.
    explicit Device(trwpos_device_class deviceClass) {
        trwpos_device* raw = nullptr;
        Check("create", trwpos_new(deviceClass, &raw));
        m_device.reset(raw);
    }
    /// Opened by name or alias, claimed (timeout in ms) and enabled.
    Device(trwpos_device_class deviceClass, std::string_view name, long claimTimeout = 1000)
        : Device(deviceClass) {
        open(name);
        claim(claimTimeout);
        enable();
    }

    void open(std::string_view name) { Check("Open", trwpos_open(get(), std::string(name).c_str())); }
    void claim(long timeout) { Check("ClaimDevice", trwpos_claim(get(), timeout)); }
    void enable() { Check("DeviceEnabled", trwpos_enable(get())); }
    void disable() { Check("DeviceEnabled", trwpos_disable(get())); }
    void release() { Check("ReleaseDevice", trwpos_release(get())); }
    void close() { Check("Close", trwpos_close(get())); }

    long result_code() const { return trwpos_result_code(get()); }
    long result_code_extended() const { return trwpos_result_code_extended(get()); }

    /// Any property by its OPOS name; booleans read as 1 or 0.
    long number(std::string_view property) const {
        long value = 0;
        Check(property, trwpos_get_number(get(), std::string(property).c_str(), &value));
        return value;
    }
    bool flag(std::string_view property) const { return number(property) != 0; }
    std::string text(std::string_view property) const {
        char* value = nullptr;
        Check(property, trwpos_get_string(get(), std::string(property).c_str(), &value));
        return Take(value);
    }
    void set_number(std::string_view property, long value) {
        Check(property, trwpos_set_number(get(), std::string(property).c_str(), value));
    }
    void set_text(std::string_view property, std::string_view value) {
        Check(property, trwpos_set_string(get(), std::string(property).c_str(), std::string(value).c_str()));
    }

    /// CheckHealth; answers CheckHealthText.
    std::string check_health(long level) {
        Check("CheckHealth", trwpos_check_health(get(), level));
        return text("CheckHealthText");
    }
    /// RetrieveStatistics of the named statistics ("" all); answers the XML.
    std::string retrieve_statistics(std::string_view names = {}) {
        char* xml = nullptr;
        const long code = trwpos_retrieve_statistics(get(), std::string(names).c_str(), &xml);
        std::string result = Take(xml);
        Check("RetrieveStatistics", code);
        return result;
    }
    /// DirectIO; data and text are written back.
    void direct_io(long command, long& data, std::string& text) {
        char* out = nullptr;
        const long code = trwpos_direct_io(get(), command, &data, text.c_str(), &out);
        text = Take(out);
        Check("DirectIO", code);
    }
    /// Any method by its OPOS name (arguments as in trwpos_invoke); answers its result code without
    /// throwing.
    long invoke(std::string_view method, trwpos_arg* args = nullptr, std::size_t count = 0) {
        return trwpos_invoke(get(), std::string(method).c_str(), args, count);
    }

    /// Sets (or with an empty function removes) the event handler.
    void on_event(EventHandler handler) {
        auto next = handler ? std::make_unique<EventHandler>(std::move(handler)) : nullptr;
        Check("SetEventHandler", trwpos_set_event_handler(get(), next ? &Dispatch : nullptr, next.get()));
        m_handler = std::move(next);  // the old one is no longer called once the line above returned
    }

    trwpos_device* get() const noexcept { return m_device.get(); }

protected:
    /// Throws Error unless code is OPOS_SUCCESS.
    void Check(std::string_view call, long code) const {
        if (code == OPOS_SUCCESS) return;
        const long extended =
            code == OPOS_E_EXTENDED && m_device ? trwpos_result_code_extended(m_device.get()) : 0;
        throw Error(std::string(call), code, extended);
    }

private:
    struct Free {
        void operator()(trwpos_device* d) const noexcept { trwpos_free_device(d); }
    };
    static std::string Take(char* text) {
        std::string s = text ? text : "";
        trwpos_free(text);
        return s;
    }
    static long Dispatch(trwpos_device*, trwpos_event* event, void* context) {
        try {
            return (*static_cast<EventHandler*>(context))(*event);
        } catch (...) {
            return event->error_response;
        }
    }

    // Declared first so that it goes last: the device (and its thread) ends before the handler is freed.
    std::unique_ptr<EventHandler> m_handler;
    std::unique_ptr<trwpos_device, Free> m_device;
};

/// A POSPrinter.
class Printer : public Device {
public:
    Printer() : Device(TRWPOS_POSPRINTER) {}
    explicit Printer(std::string_view name, long claimTimeout = 1000)
        : Device(TRWPOS_POSPRINTER, name, claimTimeout) {}

    void print_normal(long station, std::string_view data) {
        Check("PrintNormal", trwpos_print_normal(get(), station, std::string(data).c_str()));
    }
    void print_immediate(long station, std::string_view data) {
        Check("PrintImmediate", trwpos_print_immediate(get(), station, std::string(data).c_str()));
    }
    void print_two_normal(long stations, std::string_view data1, std::string_view data2) {
        Check("PrintTwoNormal", trwpos_print_two_normal(get(), stations, std::string(data1).c_str(),
                                                        std::string(data2).c_str()));
    }
    void print_barcode(long station, std::string_view data, long symbology, long height, long width,
                       long alignment = PTR_BC_CENTER, long textPosition = PTR_BC_TEXT_BELOW) {
        Check("PrintBarCode", trwpos_print_barcode(get(), station, std::string(data).c_str(), symbology,
                                                   height, width, alignment, textPosition));
    }
    void print_bitmap(long station, std::string_view fileName, long width = PTR_BM_ASIS,
                      long alignment = PTR_BM_CENTER) {
        Check("PrintBitmap",
              trwpos_print_bitmap(get(), station, std::string(fileName).c_str(), width, alignment));
    }
    void print_memory_bitmap(long station, std::string_view bytes, long type, long width = PTR_BM_ASIS,
                             long alignment = PTR_BM_CENTER) {
        Check("PrintMemoryBitmap",
              trwpos_print_memory_bitmap(get(), station, bytes.data(), bytes.size(), type, width, alignment));
    }
    void set_bitmap(long number, long station, std::string_view fileName, long width = PTR_BM_ASIS,
                    long alignment = PTR_BM_CENTER) {
        Check("SetBitmap",
              trwpos_set_bitmap(get(), number, station, std::string(fileName).c_str(), width, alignment));
    }
    void set_logo(long location, std::string_view data) {
        Check("SetLogo", trwpos_set_logo(get(), location, std::string(data).c_str()));
    }
    void cut_paper(long percentage = 100) { Check("CutPaper", trwpos_cut_paper(get(), percentage)); }
    void mark_feed(long type) { Check("MarkFeed", trwpos_mark_feed(get(), type)); }
    void transaction_print(long station, long control) {
        Check("TransactionPrint", trwpos_transaction_print(get(), station, control));
    }
    void rotate_print(long station, long rotation) {
        Check("RotatePrint", trwpos_rotate_print(get(), station, rotation));
    }
    void validate_data(long station, std::string_view data) {
        Check("ValidateData", trwpos_validate_data(get(), station, std::string(data).c_str()));
    }
    void clear_output() { Check("ClearOutput", trwpos_clear_output(get())); }
};

/// A CashDrawer.
class Drawer : public Device {
public:
    Drawer() : Device(TRWPOS_CASHDRAWER) {}
    explicit Drawer(std::string_view name, long claimTimeout = 1000)
        : Device(TRWPOS_CASHDRAWER, name, claimTimeout) {}

    void open_drawer() { Check("OpenDrawer", trwpos_open_drawer(get())); }
    /// Waits until the drawer is closed, beeping (frequency Hz, duration and delay ms) after beepTimeout ms.
    void wait_for_drawer_close(long beepTimeout = 5000, long beepFrequency = 1000, long beepDuration = 100,
                               long beepDelay = 500) {
        Check("WaitForDrawerClose",
              trwpos_wait_for_drawer_close(get(), beepTimeout, beepFrequency, beepDuration, beepDelay));
    }
    bool opened() const { return flag("DrawerOpened"); }
};

}  // namespace trwpos

#endif  // TRWPOS_TRWPOS_HPP
