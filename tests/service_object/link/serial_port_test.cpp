// The serial port and the printer's port over the printer simulator: opening, settings, time-outs, flow
// control switching, and the reconnecting write.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StoreTest.h"

#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/link/SerialPort.h"
#include "service_object/link/SerialPortPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

using namespace std::chrono_literals;
using namespace platform;
using Bytes = std::vector<std::uint8_t>;
using svc::CSerialPort;
using svc::CSerialPortPrinter;

// The simulator counts these three bytes as one status request and answers them with five bytes,
// so a single exchange checks both directions of the line.
const Bytes kRequest{0x1D, 0xF8, 0x31};

// Counts the serial devices the port creates (one per open attempt) and keeps the USB restart off the
// machine's real devices.
/// The port lock and the COM name table live in the test's own directory (CStoreTest).
class LinkPortTest : public svc::testing::CStoreTest {
protected:
    LinkPortTest() : CStoreTest("link-port") {}
    // The redirections are in place before a test creates its first port. When the simulator does
    // not start, the fatal assertion keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        CStoreTest::SetUp();
        SetUsbSysfsRoot("/nonexistent-trw-sysfs");
        // Each open attempt asks the factory for a new device, so m_opens also counts the attempts
        // that fail. The device itself is the real POSIX one, working on the simulator's path.
        SetSerialDeviceFactory([this] {
            ++m_opens;
            return CreatePosixSerialDevice();
        });
        ASSERT_TRUE(m_printer.Start());
    }
    // The factory's lambda holds this fixture's address, so it has to be removed before the
    // fixture is destroyed; a later open would otherwise count into a dead object.
    void TearDown() override {
        SetSerialDeviceFactory(nullptr);
        SetUsbSysfsRoot("");
        CStoreTest::TearDown();
    }
    std::u16string Link() const { return Utf8ToUtf16(m_printer.LinkPath()); }

    std::atomic<int> m_opens{0};
    sim::CPrinterSimulator m_printer;
};

// 0 and 256 lie just outside the range. The open count is checked before the bad name is tried, so
// only the numbers are shown to be refused without a device being created.
TEST_F(LinkPortTest, OpenRefusesPortNumbersOutsideTheRangeWithoutTouchingTheSystem) {
    CSerialPort port;
    for (int n : {0, 256, -1}) {
        EXPECT_FALSE(port.Open(n, 9600, 1)) << n;
    }
    EXPECT_EQ(m_opens, 0);
    EXPECT_FALSE(port.Open(u"NOTAPORT", 9600, 1));
    EXPECT_FALSE(port.IsOpen());
}

// Nothing is configured or opened here. Transfers on a closed port give 0 bytes and state calls
// give false, while ClosePort still succeeds, so a caller may close without asking first.
TEST_F(LinkPortTest, ClosedPortAnswersZeroAndFalse) {
    CSerialPortPrinter printer;
    std::uint8_t buffer[5] = {};
    EXPECT_EQ(printer.ReadData(buffer, 5), 0);
    EXPECT_EQ(printer.Port().Write(buffer, 5), 0);
    EXPECT_FALSE(printer.PurgeInput());
    EXPECT_TRUE(printer.ClosePort());
    DCB dcb;
    EXPECT_FALSE(printer.Port().GetState(dcb));
    EXPECT_FALSE(printer.Port().Purge(PURGE_RXCLEAR));
}

// A false result does not mean that nothing changed: the call with flow control 3 stores port 4
// and 38400 baud, and only the flow control keeps its earlier value, 2.
TEST_F(LinkPortTest, ConfigureStoresSettingsAndRejectsUnknownFlowControl) {
    CSerialPortPrinter printer;
    EXPECT_EQ(printer.PortNumber(), 1);
    EXPECT_EQ(printer.BaudRate(), 9600);
    EXPECT_EQ(printer.FlowControl(), 1);
    EXPECT_TRUE(printer.Configure(3, 19200, 2));
    EXPECT_FALSE(printer.Configure(4, 38400, 3));
    EXPECT_EQ(printer.PortNumber(), 4);
    EXPECT_EQ(printer.BaudRate(), 38400);
    EXPECT_EQ(printer.FlowControl(), 2);

    // A COM name is reduced to its number, whatever its letter case and with or without the colon,
    // and leaves the path empty. A device path is kept as text and sets the number to 0, so just
    // one of the two names the port.
    EXPECT_TRUE(printer.Configure(u"com12:", 9600, 0));
    EXPECT_EQ(printer.PortNumber(), 12);
    EXPECT_TRUE(printer.PortPath().empty());
    EXPECT_TRUE(printer.Configure(u"/dev/ttyUSB0", 9600, 0));
    EXPECT_EQ(printer.PortNumber(), 0);
    EXPECT_EQ(printer.PortPath(), u"/dev/ttyUSB0");
    EXPECT_EQ(m_opens, 0);  // nothing is opened
}

TEST_F(LinkPortTest, ReconnectOpensWithLineSettingsAndTimeouts) {
    CSerialPortPrinter printer;
    ASSERT_TRUE(printer.Configure(Link(), 19200, 1));
    ASSERT_TRUE(printer.Reconnect());
    ASSERT_TRUE(printer.IsOpen());
    COMMTIMEOUTS t;
    ASSERT_TRUE(printer.Port().GetTimeouts(t));
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    // A read may take 10 ms for each byte asked for plus 200 ms, so a five-byte status read ends
    // after 250 ms at the latest. The write multiplier of 0 makes the write limit independent of
    // the length.
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 200u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, svc::kWriteStallMs);
    DCB dcb;
    ASSERT_TRUE(printer.Port().GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_HANDSHAKE);

    // The port is the process's alone.
    CSerialPortPrinter second;
    // Configure succeeds because it only stores the settings; the refusal comes at Reconnect,
    // while the first object still holds the port.
    ASSERT_TRUE(second.Configure(Link(), 19200, 1));
    EXPECT_FALSE(second.Reconnect());

    // Explicit baud rate for one reconnect; a rate the line cannot take fails the open's settings.
    ASSERT_TRUE(printer.Reconnect(115200));
    // The rate given to Reconnect reaches the line, but the configured rate stays at 19200.
    ASSERT_TRUE(printer.Port().GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(printer.BaudRate(), 19200);
}

TEST_F(LinkPortTest, FlowControlOffAndOnRestoresTheHandshakeAndKeepsAbortOnError) {
    struct Case {
        int mode;
        DWORD cts, dsr, dtr, rts;
    };
    // The expected fields once flow control is back on: mode 0 has no handshake, mode 1 pairs CTS
    // with RTS, and mode 2 pairs DSR with DTR.
    const Case cases[] = {
        {0, 0, 0, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {1, 1, 0, DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE},
        {2, 0, 1, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_ENABLE},
    };
    for (const Case& c : cases) {
        // A new object for each mode. It must release the port when it goes out of scope, or the
        // next pass could not open the same path.
        CSerialPortPrinter printer;
        ASSERT_TRUE(printer.Configure(Link(), 9600, c.mode));
        ASSERT_TRUE(printer.Reconnect());
        DCB dcb;
        // Switching off must clear both output handshakes in every mode and leave RTS simply
        // enabled. The fields are unsigned, so a sum of 0 means that each one is 0.
        printer.SetFlowControl(false);
        ASSERT_TRUE(printer.Port().GetState(dcb));
        EXPECT_EQ(dcb.fOutxCtsFlow + dcb.fOutxDsrFlow, 0u) << c.mode;
        EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE) << c.mode;
        EXPECT_EQ(dcb.fAbortOnError, 1u) << c.mode;

        printer.SetFlowControl(true);
        ASSERT_TRUE(printer.Port().GetState(dcb));
        EXPECT_EQ(dcb.fOutxCtsFlow, c.cts) << c.mode;
        EXPECT_EQ(dcb.fOutxDsrFlow, c.dsr) << c.mode;
        EXPECT_EQ(dcb.fDtrControl, c.dtr) << c.mode;
        EXPECT_EQ(dcb.fRtsControl, c.rts) << c.mode;
        EXPECT_EQ(dcb.fAbortOnError, 1u) << c.mode;
        EXPECT_EQ(dcb.fOutX + dcb.fInX + dcb.fDsrSensitivity, 0u) << c.mode;
    }
}

TEST_F(LinkPortTest, StatusExchangeAndPurge) {
    CSerialPortPrinter printer;
    ASSERT_TRUE(printer.Configure(Link(), 115200, 1));
    ASSERT_TRUE(printer.Reconnect());
    m_printer.SetPaperNearEnd(true);
    ASSERT_EQ(printer.WriteData(kRequest.data(), 3), 3);
    Bytes reply(5);
    EXPECT_EQ(printer.ReadData(reply.data(), 5), 5);
    EXPECT_EQ(reply, (Bytes{0x12, 0x82, 0, 0, 0}));

    // An unread reply is gone after PurgeInput; the next read waits 10 * 5 + 200 ms and gets nothing.
    ASSERT_EQ(printer.WriteData(kRequest.data(), 3), 3);
    // The count includes the first exchange, so 2 means that the second request has arrived. The
    // pause after it lets the reply reach the port's input; a reply arriving after the purge would
    // be read below.
    ASSERT_TRUE(m_printer.WaitForStatusRequests(2, 2s));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(printer.PurgeInput());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printer.ReadData(reply.data(), 5), 0);
    // The computed wait is 250 ms; the bound leaves 10 ms for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);

    // Length 0 writes nothing.
    EXPECT_EQ(printer.WriteData(kRequest.data(), 0), 0);
    // Two requests of three bytes each; the write of length 0 added nothing.
    EXPECT_EQ(m_printer.ReceivedBytes().size(), 6u);
}

// The port was never opened, so WriteData has to open it itself. It gives up after three attempts
// and reports 0 bytes written.
TEST_F(LinkPortTest, WriteDataReconnectsThreeTimesOnAPortThatCannotBeReopened) {
    CSerialPortPrinter printer;
    ASSERT_TRUE(printer.Configure(u"/dev/trw-no-such-port", 9600, 1));
    const std::uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(printer.WriteData(data, 3), 0);
    EXPECT_EQ(m_opens, 3);

    // Length -1 only reconnects: once, when that works.
    m_opens = 0;
    ASSERT_TRUE(printer.Configure(Link(), 9600, 1));
    // No data is read at length -1, so the null pointer is allowed. The result is 0 even though
    // the reconnect works; IsOpen tells whether it did.
    EXPECT_EQ(printer.WriteData(nullptr, -1), 0);
    EXPECT_EQ(m_opens, 1);
    EXPECT_TRUE(printer.IsOpen());
    EXPECT_TRUE(m_printer.ReceivedBytes().empty());
}

TEST_F(LinkPortTest, WriteAfterUnplugFailsAndAfterReplugTheBytesArriveOnce) {
    CSerialPortPrinter printer;
    ASSERT_TRUE(printer.Configure(Link(), 9600, 1));
    ASSERT_TRUE(printer.Reconnect());
    const Bytes receipt{'R', 'e', 'c', 'e', 'i', 'p', 't', 0x0A};

    m_printer.Unplug();
    EXPECT_EQ(printer.WriteData(receipt.data(), static_cast<int>(receipt.size())), 0);
    // After the failed write the port is left closed rather than holding the vanished device, and
    // the write after the replug starts from there.
    EXPECT_FALSE(printer.IsOpen());

    // Back again: the next write reopens the port.
    ASSERT_TRUE(m_printer.Replug());
    EXPECT_EQ(printer.WriteData(receipt.data(), static_cast<int>(receipt.size())),
              static_cast<int>(receipt.size()));
    ASSERT_TRUE(m_printer.WaitForData(receipt.size(), 2s));

    // Unplugged and replugged while the port still holds the old device: the failed write reconnects, and
    // the receipt arrives once.
    m_printer.ClearReceived();
    m_printer.Unplug();
    ASSERT_TRUE(m_printer.Replug());
    EXPECT_EQ(printer.WriteData(receipt.data(), static_cast<int>(receipt.size())),
              static_cast<int>(receipt.size()));
    ASSERT_TRUE(m_printer.WaitForData(receipt.size(), 2s));
    // WaitForData is satisfied as soon as one receipt is in. The pause gives a repeated copy time
    // to arrive, so that the comparison would catch it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_printer.DataBytes(), receipt);  // the new device saw the receipt once
}

TEST_F(LinkPortTest, ComNamesResolveThroughTheTable) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string com = u"COM7";
    // The value's name is the device path and its data the COM name. The size is in bytes and
    // includes the terminator: (4 + 1) * 2 = 10 for COM7.
    ASSERT_EQ(RegSetValueEx(key, Link().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                            static_cast<DWORD>((com.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);

    CSerialPortPrinter printer;
    // Only the number 7 is given, so the open depends on the table entry; the five-byte reply then
    // proves that the simulator is at the other end.
    ASSERT_TRUE(printer.Configure(7, 9600, 0));
    EXPECT_TRUE(printer.Reconnect());
    ASSERT_EQ(printer.WriteData(kRequest.data(), 3), 3);
    Bytes reply(5);
    EXPECT_EQ(printer.ReadData(reply.data(), 5), 5);
    printer.ClosePort();
}

}  // namespace
