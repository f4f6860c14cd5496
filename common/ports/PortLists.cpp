// Port lists built from the machine's device list.
#include "common/ports/PortLists.h"

#include <algorithm>
#include <memory>

#include "platform/DeviceList.h"
#include "platform/Text.h"

namespace common {
namespace {

// Answers questions about the machine's ports by walking the present devices of the ports class.
// The listing functions differ in prefix and filter and all end in List, which tests a device's
// first hardware id and then collects its name and its description independently. DescribePort
// walks the same devices but looks for one port name. Comparisons upper-case both sides with this
// function, which changes only a to z and so does not depend on the locale. Nothing is kept
// between calls.
std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return out;
}

// The caller must pass text that is already upper case, since only the needle is converted here;
// lower-case letters in the text would never match.
bool Contains(const std::u16string& upperText, std::u16string_view needle) {
    return upperText.find(AsciiUpper(needle)) != std::u16string::npos;
}

// The port name as listed ("COM5:"), or nullopt when it is not a port of the prefix.
std::optional<std::u16string> ListedName(const platform::DeviceInfo& device, std::u16string_view prefix) {
    if (!device.hasHardwareKey || !device.portName) {
        return std::nullopt;
    }
    std::u16string name = *device.portName;
    // The length test rejects a bare "COM" and makes sure there are three characters to compare.
    // Only the first three characters of the prefix count, and a shorter prefix matches nothing.
    if (name.size() <= 3 ||
        AsciiUpper(std::u16string_view(name).substr(0, 3)) != AsciiUpper(prefix.substr(0, 3))) {
        return std::nullopt;
    }
    // "COM5" becomes "COM5:", while "LPT1:" is left alone, so listed names have one form whichever
    // way the device stores them.
    if (name.find(u':') == std::u16string::npos) {
        name.push_back(u':');
    }
    return name;
}

// kInclude and kExclude use the caller's filter and let every id pass when there is none;
// kPlainSerial ignores the filter and tests fixed words.
enum class Filter { kInclude, kExclude, kPlainSerial };

int List(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions,
         std::u16string_view prefix, Filter mode, std::optional<std::u16string_view> filter) {
    // Cleared before the device query, so a failed query leaves empty lists and not the results of
    // an earlier call.
    portNames.clear();
    descriptions.clear();
    const std::unique_ptr<platform::DeviceList> list = platform::CreateDeviceList();
    const std::optional<std::vector<platform::DeviceInfo>> devices =
        list->PresentDevices(platform::kPortsClass);
    if (!devices) {
        return 0;
    }
    for (const platform::DeviceInfo& device : *devices) {
        // Applies even without a filter, because front() on an empty list is undefined.
        if (device.hardwareIds.empty()) {
            continue;  // no hardware id to read
        }
        const std::u16string firstId = AsciiUpper(device.hardwareIds.front());
        switch (mode) {
            case Filter::kInclude:
                if (filter && !Contains(firstId, *filter)) {
                    // Inside the switch, continue skips to the next device, whereas break only
                    // leaves the switch and lets the device through.
                    continue;
                }
                break;
            case Filter::kExclude:
                if (filter && Contains(firstId, *filter)) {
                    continue;
                }
                break;
            case Filter::kPlainSerial:
                // These words also cover the two known printer ids: kVirtualPortHardwareId
                // contains "TRWUNI" and kUsbPrinterHardwareId starts with "USB", so neither kind
                // shows up as a plain serial port.
                if (Contains(firstId, u"USB") || Contains(firstId, u"CORVUNI") ||
                    Contains(firstId, u"TRWUNI")) {
                    continue;
                }
                break;
        }
        if (std::optional<std::u16string> name = ListedName(device, prefix)) {
            portNames.push_back(std::move(*name));
        }
        // Does not depend on the name test above: in a call for "LPT", a device on COM5 adds its
        // description but no name.
        if (device.description && (mode != Filter::kPlainSerial || device.hasHardwareKey)) {
            descriptions.push_back(*device.description);
        }
    }
    // Counts names only; do not use it as the length of descriptions.
    return static_cast<int>(portNames.size());
}

}  // namespace

int ListPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions,
              std::u16string_view prefix, std::optional<std::u16string_view> filter, bool exclude) {
    return List(portNames, descriptions, prefix, exclude ? Filter::kExclude : Filter::kInclude, filter);
}

int ListPlainSerialPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions) {
    return List(portNames, descriptions, u"COM", Filter::kPlainSerial, std::nullopt);
}

int ListVirtualSerialPorts(std::vector<std::u16string>& portNames,
                           std::vector<std::u16string>& descriptions) {
    return ListPorts(portNames, descriptions, u"COM", kVirtualPortHardwareId);
}

int ListUsbPrinterPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions) {
    return ListPorts(portNames, descriptions, u"COM", kUsbPrinterHardwareId);
}

int ListParallelPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions) {
    return ListPorts(portNames, descriptions, u"LPT", std::nullopt);
}

std::u16string DescribePort(std::u16string_view portName) {
    std::u16string wanted = AsciiUpper(portName);
    // Colons are dropped on both sides, so "com5:" and "COM5" both compare as "COM5". A name of
    // nothing but colons ends up empty and is answered below without a search.
    wanted.erase(std::remove(wanted.begin(), wanted.end(), u':'), wanted.end());
    if (wanted.empty()) {
        return {};
    }
    const std::unique_ptr<platform::DeviceList> list = platform::CreateDeviceList();
    const std::optional<std::vector<platform::DeviceInfo>> devices = list->PresentDevices(platform::kPortsClass);
    if (!devices) {
        return {};
    }
    for (const platform::DeviceInfo& device : *devices) {
        if (!device.portName) {
            continue;
        }
        std::u16string name = AsciiUpper(*device.portName);
        name.erase(std::remove(name.begin(), name.end(), u':'), name.end());
        // The whole name must match, so COM1 does not find COM10. The first match ends the search,
        // even when it has neither path nor description. Hardware ids play no part here.
        if (name != wanted) {
            continue;
        }
        std::u16string text = platform::Utf8ToUtf16(device.devicePath);
        if (device.description && !device.description->empty()) {
            text += (text.empty() ? u"" : u", ") + *device.description;
        }
        return text;
    }
    return {};
}

}  // namespace common
