// Why a device cannot be used.
#include "tools/pos/PosDiagnosis.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/config/ConfigKeys.h"
#include "platform/ComNames.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tools::pos {
namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

/// The entry of the class that name leads to, directly or through an alias.
std::optional<std::u16string> EntryOfClass(common::DeviceClass deviceClass, const std::u16string& name) {
    // Entry names are compared before aliases, so an entry wins over an alias of the same name.
    // The spelling returned is the one in the store, not the one typed, because the comparison
    // ignores case.
    for (const std::u16string& entry : common::ListEntries(deviceClass)) {
        if (platform::EqualsNoCase(entry, name)) return entry;
    }
    platform::RegistryKey classes;
    if (classes.Open(platform::HKEY_LOCAL_MACHINE, common::ClassKey(deviceClass)) != platform::ERROR_SUCCESS) {
        return std::nullopt;
    }
    // An alias is a value of the class key whose data names an entry. That target must itself be
    // in the list: an alias to a missing entry, or to another alias, ends in nullopt.
    if (auto target = classes.QueryString(name)) {
        for (const std::u16string& entry : common::ListEntries(deviceClass)) {
            if (platform::EqualsNoCase(entry, *target)) return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

// Printers are tried before drawers, so a name found in both classes counts as a printer. On kNone
// the caller's entryName is left untouched.
EntryKind FindEntry(const std::string& name, std::u16string* entryName) {
    const std::u16string wanted = Utf8ToUtf16(name);
    if (auto entry = EntryOfClass(common::DeviceClass::kPOSPrinter, wanted)) {
        if (entryName) *entryName = *entry;
        return EntryKind::kPrinter;
    }
    if (auto entry = EntryOfClass(common::DeviceClass::kCashDrawer, wanted)) {
        if (entryName) *entryName = *entry;
        return EntryKind::kDrawer;
    }
    return EntryKind::kNone;
}

std::optional<common::PrinterEntry> PrinterEntryOf(const std::string& name) {
    std::u16string entryName;
    const EntryKind kind = FindEntry(name, &entryName);
    if (kind == EntryKind::kDrawer) {
        common::DrawerEntry drawer;
        if (!common::LoadDrawerEntry(entryName, drawer)) return std::nullopt;
        // From here on both kinds share one path: entryName now holds the printer's name. It goes
        // to LoadPrinterEntry as it stands, without the alias lookup FindEntry does.
        entryName = drawer.printer;
    } else if (kind == EntryKind::kNone) {
        return std::nullopt;
    }
    common::PrinterEntry printer;
    if (!common::LoadPrinterEntry(entryName, printer)) return std::nullopt;
    return printer;
}

std::string PortPath(const common::PrinterEntry& printer) {
    return platform::ResolvePortPath(printer.interfaceName).value_or(Utf16ToUtf8(printer.interfaceName));
}

std::optional<std::string> PortProblem(const common::PrinterEntry& printer) {
    const std::string path = PortPath(printer);
    struct stat info {};
    // A missing node is told apart before the open, so the message can ask about cable and power
    // instead of giving a bare errno text.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return "no such device " + path + ": is the printer connected and switched on? (the port of entry \"" +
                   Utf16ToUtf8(printer.name) + "\")";
        }
        return "cannot use " + path + ": " + std::strerror(errno);
    }
    // O_NONBLOCK keeps the open of a serial line from waiting for a carrier, and O_NOCTTY keeps
    // the port from becoming the controlling terminal of this process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return "permission denied on " + path +
                   ": add the user to the dialout group (sudo usermod -aG dialout $USER, then log in again)";
        }
        if (errno == EBUSY) return path + " is in use by another application (claimed by another application)";
        return "cannot open " + path + ": " + std::strerror(errno);
    }
    // The driver holds its port with an exclusive lock while it is open.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    // The lock result was settled before the close, which could change errno. A lock won by the
    // test goes with the descriptor, and a flock failure other than EWOULDBLOCK does not count as
    // a problem.
    if (locked) return path + " is claimed by another application: close it, or wait until it releases the printer";
    return std::nullopt;
}

PrinterFacts FactsOfEntry(const common::PrinterEntry& printer) {
    // The printing width of each paper setting of the KT5500, in millimetres (8 dots each).
    static constexpr long kWidthMm[] = {48, 72, 72, 76, 72, 76, 80, 64, 64, 64};
    if (printer.model == 1) return {u"437,850,858,860,862,864,866,65001", 73 * 8};
    // Keeps the table index in range: a setting outside 0 to 9 is read as 5, which gives 76 mm * 8
    // = 608 dots, while setting 0 gives 48 * 8 = 384.
    const int paper = printer.paperPrinterWidth >= 0 && printer.paperPrinterWidth <= 9 ? printer.paperPrinterWidth : 5;
    return {u"437,850,858,860,862,866", kWidthMm[paper] * 8};
}

}  // namespace tools::pos
