// The port service: ports found by the virtual serial port list, relays to a network printer and to device
// stand-ins, bad records, changes of the store while it runs, and far ends that go away and come back.
#include "tools/portd/PortService.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "PortdTest.h"
#include "common/ports/PortLists.h"
#include "platform/ComNames.h"
#include "platform/Registry.h"
#include "tools/simulator/NetworkPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace portd::testing {
namespace {

using namespace std::chrono_literals;

// Bytes the simulated printer answers at once; the first test sends them through the port and
// compares the five reply bytes with StatusBytes().
const Bytes kStatusRequest{0x1D, 0xF8, 0x31};

std::vector<std::u16string> VirtualPorts() {
    std::vector<std::u16string> names, descriptions;
    common::ListVirtualSerialPorts(names, descriptions);
    return names;
}

// The list carries names with a trailing colon, so callers pass "COM7:" and not "COM7". The list
// is fetched anew on each call, which lets a test poll this while the service changes the ports.
bool Listed(const std::u16string& name) {
    const auto names = VirtualPorts();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Test data in which a lost, repeated or moved block shows. Stepping by 7 alone would repeat after
// 256 bytes; the i / 251 term shifts each such stretch. With seed 1 the bytes start 1, 8, 15, and
// byte 256 is 1 + 1792 + 1 = 1794, stored as 2 and not as 1 again.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Makes a single Read call, so it counts on the time-outs set by OpenPort to wait for the whole
// reply. A shorter reply comes back short and an error or time-out comes back empty, so the
// caller's comparison fails in either case.
Bytes ReadReply(platform::SerialDevice& port, std::size_t count) {
    Bytes reply(count);
    const int n = port.Read(reply);
    reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return reply;
}

// Adds a simulated printer and a network board in front of it to the store and log of CPortdTest.
// The service itself is made by the first call of Service().
class PortServiceTest : public CPortdTest {
protected:
    void SetUp() override {
        // A fatal failure in a called function ends only that function; this macro also ends SetUp
        // here, so no printer is started without a working store.
        ASSERT_NO_FATAL_FAILURE(CPortdTest::SetUp());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        m_board = std::make_unique<sim::CNetworkPrinter>(*m_printer, sim::CNetworkPrinter::Options{});
        ASSERT_TRUE(m_board->Start());
    }
    void TearDown() override {
        // Users go before what they use: the service connects to the board, and the board was
        // built on *m_printer. The base class comes last, because it detaches the log sink and
        // prints what was logged, including lines written while the service shuts down.
        m_service.reset();
        m_board.reset();
        m_printer.reset();
        CPortdTest::TearDown();
    }

    // Made on first use, so a test can prepare folders and records beforehand; later calls return
    // the same service. The creation is not synchronised: the test with a runner thread calls this
    // from that thread alone.
    CPortService& Service() {
        if (!m_service) m_service = std::make_unique<CPortService>(FastOptions());
        return *m_service;
    }

    std::unique_ptr<sim::CPrinterSimulator> m_printer;
    std::unique_ptr<sim::CNetworkPrinter> m_board;
    std::unique_ptr<CPortService> m_service;
};

TEST_F(PortServiceTest, AnEthernetRecordBecomesAListedPortThatReachesTheNetworkPrinter) {
    WriteEthernetRecord(u"COM7", u"127.0.0.1", m_board->Port());
    Service().Scan();
    ASSERT_NE(Service().Relay("COM7"), nullptr);
    EXPECT_TRUE(Listed(u"COM7:"));
    EXPECT_EQ(platform::ResolvePortPath(u"COM7"), (m_dir / "run" / "COM7").string());
    EXPECT_EQ(m_board->ConnectionCount(), 0U) << "connected only when the port is opened";

    auto port = OpenPort(u"COM7");
    ASSERT_NE(port, nullptr);
    // Long enough not to fit one small read or write on the way, so the pieces must also be joined
    // in order.
    const Bytes text = Pattern(3000, 1);
    ASSERT_TRUE(WriteAll(*port, text));
    // The state is changed before the request goes out, so the reply has to reflect the printer as
    // it is now.
    m_printer->SetCoverOpen(true);
    ASSERT_TRUE(WriteAll(*port, kStatusRequest));
    const auto status = m_printer->StatusBytes();
    EXPECT_EQ(ReadReply(*port, 5), Bytes(status.begin(), status.end()));
    ASSERT_TRUE(m_printer->WaitForData(text.size(), 2s));
    // The three request bytes followed the text on the same connection, yet the data must equal
    // the text alone: the simulator keeps status requests apart from print data.
    EXPECT_EQ(m_printer->DataBytes(), text);
    EXPECT_EQ(m_board->ConnectionCount(), 1U);

    port->Close();
    EXPECT_TRUE(m_board->WaitForIdle(2s)) << "the connection ends with the port";

    // A writer that opens, writes and closes at once still gets its bytes delivered.
    ASSERT_TRUE(WriteAll(*OpenPort(u"COM7"), {'q'}));
    // The received data is not cleared in between, so the wait is for 3000 + 1 bytes and the new
    // one is the last.
    ASSERT_TRUE(m_printer->WaitForData(text.size() + 1, 2s));
    EXPECT_EQ(m_printer->DataBytes().back(), 'q');
}

TEST_F(PortServiceTest, BadRecordsAreRefusedOnceWithTheReasonAndTheOthersServed) {
    WriteRawRecord(u"COM3", Bytes(100, 0));
    // The right length with a wrong type in the first byte, so the record passes the length check
    // and fails on the type.
    Bytes unknown(528, 0);
    unknown[0] = 9;
    WriteRawRecord(u"COM4", unknown);
    WriteEthernetRecord(u"COM5", u"not-an-address", 9100);
    WriteEthernetRecord(u"COM6", u"127.0.0.1", 0);
    WriteEthernetRecord(u"COM7", u"127.0.0.1", m_board->Port());
    // The contents of this record are acceptable; it is refused for the name it is stored under.
    WriteEthernetRecord(u"LPT1", u"127.0.0.1", 9100);
    Service().Scan();
    // The second scan meets the same bad records again and must stay silent about them; the count
    // of one log line for each reason below depends on it.
    Service().Scan();
    EXPECT_EQ(Service().PortCount(), 1U);
    EXPECT_NE(Service().Relay("COM7"), nullptr);
    for (const char* expected :
         {"COM3: record refused: the record is 100 bytes long, not 528", "COM4: record refused: unknown connection type 9",
          "COM5: record refused: the address \"not-an-address\" is not an IP address",
          "COM6: record refused: the TCP port is 0", "LPT1: record refused: not a port name COMn"}) {
        EXPECT_EQ(LogLines(expected).size(), 1U) << expected;
    }
    // Compares the whole list, so a refused record that still left a port behind would fail here.
    EXPECT_EQ(VirtualPorts(), std::vector<std::u16string>{u"COM7:"});
}

TEST_F(PortServiceTest, RecordsAddedChangedAndRemovedWhileItRunsTakeEffect) {
    // Written by this thread and read by Run on the other one, hence atomic. It must outlive the
    // runner, which is joined at the end of the test.
    std::atomic<bool> stop{false};
    std::thread runner([&] { Service().Run(stop); });
    // Polls every 10 ms for up to 3 s, while the service scans every 50 ms. The condition is tried
    // once more after the deadline, so a change that came during the last sleep still counts.
    auto waitFor = [](auto condition) {
        for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    };
    WriteEthernetRecord(u"COM9", u"127.0.0.1", 1);  // nobody listens there
    EXPECT_TRUE(waitFor([] { return Listed(u"COM9:"); }));
    {
        auto port = OpenPort(u"COM9");
        ASSERT_NE(port, nullptr);
        // The port accepts the byte although its far end cannot be reached; the failed connection
        // shows only in the log.
        ASSERT_TRUE(WriteAll(*port, {'x'}));
        EXPECT_TRUE(waitFor([&] { return !LogLines("COM9: cannot reach 127.0.0.1:1").empty(); }));
    }
    // Pointed at the network printer: a new port; what is written now reaches it.
    WriteEthernetRecord(u"COM9", u"127.0.0.1", m_board->Port());
    // COM9 was listed under the old record too, so the list alone could not tell that the change
    // was seen. The log line is awaited first.
    EXPECT_TRUE(waitFor([&] { return !LogLines("COM9: record changed to Ethernet").empty(); }));
    EXPECT_TRUE(waitFor([] { return Listed(u"COM9:"); }));
    {
        auto port = OpenPort(u"COM9");
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(WriteAll(*port, {'o', 'k'}));
        EXPECT_TRUE(m_printer->WaitForData(2, 2s));
        // The 'x' written under the old record must not turn up: bytes waiting for the former far
        // end are not carried over to the new one.
        EXPECT_EQ(m_printer->DataBytes(), (Bytes{'o', 'k'}));
    }
    platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarnwick\\VirtualSerialDriver\\COM9");
    EXPECT_TRUE(waitFor([] { return !Listed(u"COM9:"); }));
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(m_dir / "run" / "COM9"); }));
    // No path at all or a different path are both accepted, since an empty optional never equals a
    // string; only the removed port's path is wrong.
    EXPECT_FALSE(platform::ResolvePortPath(u"COM9") == (m_dir / "run" / "COM9").string());
    stop = true;
    runner.join();
}

// The network printer's board closes the connection in the middle of a long transfer and is back a moment
// later: every byte arrives once and in order.
TEST_F(PortServiceTest, TheFarEndClosingMidTransferLosesAndRepeatsNothing) {
    m_printer->SetBaudRate(115200);  // slow enough that the drop lands mid-transfer
    WriteEthernetRecord(u"COM7", u"127.0.0.1", m_board->Port());
    Service().Scan();
    auto port = OpenPort(u"COM7");
    ASSERT_NE(port, nullptr);
    // At ten bits a byte, 115200 baud carries 11520 bytes per second, so these 40000 bytes take
    // about 3.5 s and the drop after 10000 comes at roughly 0.9 s.
    const Bytes data = Pattern(40000, 3);
    // Runs beside the writes below, because the drop has to happen while data is still on its way.
    // The board stays away for 300 ms, longer than the 200 ms maxRetry of FastOptions.
    std::thread dropper([&] {
        m_printer->WaitForData(10000, 5s);
        m_board->Drop();
        std::this_thread::sleep_for(300ms);
        m_board->Restore();
    });
    ASSERT_TRUE(WriteAll(*port, Bytes(data.begin(), data.begin() + 20000)));
    ASSERT_TRUE(WriteAll(*port, Bytes(data.begin() + 20000, data.end())));
    // Joined before the final checks, so the board is certainly back and the thread no longer uses
    // the fixture.
    dropper.join();
    ASSERT_TRUE(m_printer->WaitForData(data.size(), 10s));
    // EXPECT_TRUE on the comparison keeps a failure from printing 40000 bytes twice; the size is
    // the useful hint.
    EXPECT_TRUE(m_printer->DataBytes() == data) << "received " << m_printer->DataBytes().size();
    // A lower bound, as the number of connections needed after the drop depends on timing.
    EXPECT_GE(m_board->ConnectionCount(), 2U);
    EXPECT_FALSE(LogLines("COM7: lost 127.0.0.1:").empty());
}

// USB printer-class and parallel printer devices, stood in for by pseudo-terminals: bytes both ways, and a
// device that disappears and comes back gets what was written meanwhile, once.
TEST_F(PortServiceTest, DeviceRelaysSurviveADeviceThatDisappearsAndComesBack) {
    // The record is written by a function so that each case can do it inside the loop, once its
    // device exists. The lambdas capture nothing because the record helpers are static.
    struct Case {
        const char* name;
        std::u16string port;
        std::filesystem::path device;
        std::function<void()> writeRecord;
    };
    // Appear places a link in these folders and does not create them; they are the usbDir and
    // parallelDir of FastOptions.
    std::filesystem::create_directories(m_dir / "usb");
    std::filesystem::create_directories(m_dir / "dev");
    // LPT names count from 1 and the lp devices from 0, so LPT2 leads to lp1, just as LPT1 leads
    // to lp0 in the time-out test.
    const std::vector<Case> cases = {
        {"USB", u"COM12", m_dir / "usb" / "lp0", [] { WriteUsbRecord(u"COM12"); }},
        {"parallel", u"COM13", m_dir / "dev" / "lp1", [] { WriteParallelRecord(u"COM13", u"LPT2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStandInDevice device(c.device.string());
        ASSERT_TRUE(device.Appear());
        c.writeRecord();
        Service().Scan();
        ASSERT_TRUE(Listed(c.port + u":"));
        auto port = OpenPort(c.port);
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(WriteAll(*port, {'a', 'b', 0x1D, 0xF8, 0x31}));
        EXPECT_EQ(device.Read(5), (Bytes{'a', 'b', 0x1D, 0xF8, 0x31}));
        ASSERT_TRUE(device.Write({1, 2, 3, 4, 5}));
        EXPECT_EQ(ReadReply(*port, 5), (Bytes{1, 2, 3, 4, 5}));

        device.Disappear();
        // Written with no device at the path: the port must accept the bytes and the relay must
        // keep them.
        ASSERT_TRUE(WriteAll(*port, {'c', 'd'}));
        // Gives the relay time to notice the loss and to try again in vain before a new terminal
        // takes the path.
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(device.Appear());
        ASSERT_TRUE(WriteAll(*port, {'e'}));
        // The order proves that the kept bytes went out ahead of the one written after the return.
        EXPECT_EQ(device.Read(3), (Bytes{'c', 'd', 'e'}));
        EXPECT_TRUE(device.Read(1, 200).empty()) << "nothing twice";
    }
}

}  // namespace
}  // namespace portd::testing

namespace portd::testing {
namespace {

// A USB record without "Any" takes only a printer with the maker's vendor id, told by sysfs.
TEST_F(PortServiceTest, UsbRecordWithoutAnyTakesOnlyThePrinterWithTheMakersIds) {
    std::filesystem::create_directories(m_dir / "usb");
    // The foreign printer gets the lower number, so a relay that simply took the first device
    // would pick the wrong one.
    CStandInDevice other((m_dir / "usb" / "lp0").string());
    CStandInDevice ours((m_dir / "usb" / "lp1").string());
    ASSERT_TRUE(other.Appear());
    ASSERT_TRUE(ours.Appear());
    // Rebuilds the part of sysfs that is needed: usbmisc/lpN/device links to the interface folder,
    // and idVendor lies in that folder's parent. The vendor id is therefore found by following the
    // link and going one level up.
    for (const auto& [lp, vendor] : {std::pair{"lp0", "04b8"}, std::pair{"lp1", "0b1b"}}) {
        const std::filesystem::path usbDevice = m_dir / "sys" / "devices" / lp;
        std::filesystem::create_directories(usbDevice / "interface");
        std::ofstream((usbDevice / "idVendor").string()) << vendor << "\n";
        std::filesystem::create_directories(m_dir / "sys" / "class" / "usbmisc" / lp);
        std::filesystem::create_directory_symlink(usbDevice / "interface",
                                                  m_dir / "sys" / "class" / "usbmisc" / lp / "device");
    }
    // Type 1 with all text bytes zero is the record without "Any"; WriteUsbRecord would give one
    // that takes any printer, so the raw form is written.
    Bytes record(528, 0);
    record[0] = 1;  // USB, no device text
    WriteRawRecord(u"COM14", record);
    Service().Scan();
    auto port = OpenPort(u"COM14");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(WriteAll(*port, {'m', 'k'}));
    EXPECT_EQ(ours.Read(2), (Bytes{'m', 'k'}));
    EXPECT_TRUE(other.Read(1, 200).empty());
}

}  // namespace
}  // namespace portd::testing

namespace portd::testing {
namespace {

// A printer that stops taking data: the relay holds a bounded amount, then the driver's write times out with
// the count that went out, as on a serial line; what went out is delivered once the printer reads again.
TEST_F(PortServiceTest, APrinterThatStopsTakingDataMakesTheDriversWriteTimeOut) {
    std::filesystem::create_directories(m_dir / "dev");
    CStandInDevice device((m_dir / "dev" / "lp0").string());
    ASSERT_TRUE(device.Appear());
    WriteParallelRecord(u"COM15", u"LPT1");
    Service().Scan();
    auto port = OpenPort(u"COM15");
    ASSERT_NE(port, nullptr);
    // The write limit is a fixed 1000 ms with nothing added per byte. With the 10 ms per byte of
    // OpenPort, 4194304 bytes would be allowed more than eleven hours.
    ASSERT_TRUE(port->SetTimeouts(platform::COMMTIMEOUTS{platform::MAXDWORD, 10, 500, 0, 1000}));
    // Far more than the relay and the terminals are expected to hold, so the write cannot finish
    // while nobody reads the device.
    const Bytes data = Pattern(4 << 20, 5);
    // Calls Write directly: WriteAll would go on after a partial write and hide the count this
    // test is about.
    const int sent = port->Write(data);
    ASSERT_GT(sent, 0);
    EXPECT_LT(static_cast<std::size_t>(sent), data.size()) << "the write must end before all of it went out";
    // Only now is the device read, for exactly the reported count, which must be the unbroken
    // start of the data.
    EXPECT_EQ(device.Read(static_cast<std::size_t>(sent), 5000), Bytes(data.begin(), data.begin() + sent));
}

}  // namespace
}  // namespace portd::testing
