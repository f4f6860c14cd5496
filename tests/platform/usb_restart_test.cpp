// USB restart over a fake sysfs tree: only devices with a matching id are touched, case ignored, failures
// ignored.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/UsbRestart.h"

namespace {

namespace fs = std::filesystem;

// Builds a throwaway device tree in the temp folder and points the USB restart code at it for as
// long as the object lives. The tests add devices as folders of small id files, call
// RestartUsbDevices with a list of ids, and read the authorized files back to see what was
// written. The root is set through a global call and the folder name depends only on the process
// id, so only one instance may exist at a time.
class FakeSysfs {
public:
    FakeSysfs() : m_root(fs::temp_directory_path() / ("trw-sysfs-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bus/usb/devices");
        platform::SetUsbSysfsRoot(m_root.string());
    }
    ~FakeSysfs() {
        // The root is changed before the tree goes, so it does not keep naming a deleted folder.
        platform::SetUsbSysfsRoot("");
        fs::remove_all(m_root);
    }
    // Values end in a newline, as in the real sysfs. The returned folder is also the text by which
    // RestartUsbDevices reports the device.
    fs::path AddDevice(const std::string& name, const std::string& vendor, const std::string& product,
                       const std::string& revision = "0100", const std::string& cls = "00") {
        const fs::path dir = m_root / "bus/usb/devices" / name;
        fs::create_directories(dir);
        Write(dir / "idVendor", vendor + "\n");
        Write(dir / "idProduct", product + "\n");
        Write(dir / "bcdDevice", revision + "\n");
        Write(dir / "bDeviceClass", cls + "\n");
        Write(dir / "bDeviceSubClass", "00\n");
        Write(dir / "bDeviceProtocol", "00\n");
        Write(dir / "authorized", "1\n");
        return dir;
    }
    static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // Returns the content untrimmed, so a rewritten "1" can be told from the original "1\n".
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path m_root;
};

// Neither id has a revision part, so they match the shorter of a device's two hardware ids,
// whatever its bcdDevice says.
constexpr std::u16string_view kIds[] = {u"USB\\Vid_0fa8&Pid_8030", u"USB\\Vid_0b1b&Pid_0001"};

TEST(UsbRestart, IdsAreBuiltTheWindowsWay) {
    // The list runs from the most specific id to the least, and hex digits come out in upper case.
    EXPECT_EQ(platform::UsbHardwareIds("0b1b", "0003", "0100"),
              (std::vector<std::string>{"USB\\VID_0B1B&PID_0003&REV_0100", "USB\\VID_0B1B&PID_0003"}));
    EXPECT_EQ(platform::UsbCompatibleIds("07", "01", "02"),
              (std::vector<std::string>{"USB\\Class_07&SubClass_01&Prot_02", "USB\\Class_07&SubClass_01",
                                        "USB\\Class_07"}));
}

TEST(UsbRestart, RestartsOnlyMatchingDevicesAndIgnoresFailures) {
    FakeSysfs sysfs;
    const fs::path printerA = sysfs.AddDevice("1-1", "0fa8", "8030");
    const fs::path printerB = sysfs.AddDevice("1-2", "0B1B", "0001");  // upper-case in the tree
    const fs::path other = sysfs.AddDevice("1-3", "0b1b", "0003");  // the printer's other id: not restarted
    const fs::path broken = sysfs.AddDevice("2-1", "0fa8", "8030");
    // The file has to go first, since a folder cannot be created under a name in use. Opening a
    // folder for writing fails even for root, so the failure does not depend on who runs the test.
    fs::remove(broken / "authorized");
    fs::create_directory(broken / "authorized");                 // cannot be written
    fs::create_directories(printerA.parent_path() / "1-1:1.0");  // an interface: no ids of its own

    std::vector<std::string> restarted = platform::RestartUsbDevices(kIds);
    // Sorting makes the check independent of the order in which the devices are found.
    std::sort(restarted.begin(), restarted.end());
    // The broken device has a matching id but is left out, and its failure does not stop the
    // others.
    EXPECT_EQ(restarted, (std::vector<std::string>{printerA.string(), printerB.string()}));
    EXPECT_EQ(FakeSysfs::Read(printerA / "authorized"), "1");  // de-authorised, then authorised again
    EXPECT_EQ(FakeSysfs::Read(other / "authorized"), "1\n");   // untouched
}

TEST(UsbRestart, MatchesCompatibleIdsAndNothingWithoutUsb) {
    FakeSysfs sysfs;
    const fs::path device = sysfs.AddDevice("3-1", "1234", "5678", "0200", "07");
    // Class 07 in the tree yields USB\Class_07, which matches this lower-case form although vendor
    // and product are not in the list.
    const std::u16string_view compat[] = {u"usb\\class_07"};
    EXPECT_EQ(platform::RestartUsbDevices(compat), (std::vector<std::string>{device.string()}));

    // A missing tree gives an empty list, not an error.
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
    EXPECT_TRUE(platform::RestartUsbDevices(kIds).empty());
}

}  // namespace
