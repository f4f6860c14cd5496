// The printer simulator: status replies of both dialects, recording, faults, unplugging and its commands.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SerialDevice.h"
#include "tools/simulator/CommandInterpreter.h"
#include "tools/simulator/PrinterSimulator.h"
#include "tools/simulator/StatusRequestFilter.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using sim::CPrinterSimulator;

// The bare request, which the filter test calls dialect 1. The same three bytes sit at offset 4 of
// the framed form below, so a filter that looked for them alone would leave the frame behind as
// print data.
const Bytes kRequest{0x1D, 0xF8, 0x31};
// The dialect-0 request as the command set frames it for code page 437.
const Bytes kFramedRequest{0x1D, 0xF9, 0x20, 0x30, 0x1D, 0xF8, 0x31,
                           0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};

// Joins the parts in order, so that a test can place requests at exact positions within print
// data.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The driver's side: a serial device on the simulator's link, with the link's read time-outs.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_printer.Start());
        Connect();
    }
    // Kept apart from SetUp so that a test can open the link again after a replug; assigning the
    // new device drops the old one.
    void Connect() {
        m_port = platform::CreatePosixSerialDevice();
        ASSERT_EQ(m_port->Open(m_printer.LinkPath()), platform::ERROR_SUCCESS);
        // The fields follow the Win32 structure: read interval, read multiplier and constant,
        // write multiplier and constant. A five-byte read thus gets 10 * 5 + 200 = 250 ms in
        // total, which bounds the wait for a silent printer.
        ASSERT_TRUE(m_port->SetTimeouts(platform::COMMTIMEOUTS{platform::MAXDWORD, 10, 200, 10, 500}));
    }
    // Sends a request and reads up to `want` bytes of reply.
    Bytes Ask(const Bytes& request, std::size_t want = 5) {
        // The cast matches Write's signed result, which is -1 on failure.
        EXPECT_EQ(m_port->Write(request), static_cast<int>(request.size()));
        Bytes reply(want);
        const int n = m_port->Read(reply);
        // A time-out or an error gives an empty reply, and a short answer keeps its true length,
        // so tests can compare the result directly.
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return reply;
    }
    // The reply the simulator would give in its present state, for comparing with what came over
    // the line. Where the encoding itself matters, the tests also spell out the bytes.
    Bytes Status() const {
        const auto s = m_printer.StatusBytes();
        return Bytes(s.begin(), s.end());
    }

    // Declared before the port, so it is destroyed after it and the device is closed while the
    // simulator still exists.
    CPrinterSimulator m_printer;
    std::unique_ptr<platform::SerialDevice> m_port;
};

TEST(StatusEncoding, StateBitsLandWhereTheDriverReadsThem) {
    struct Case {
        const char* name;
        void (*apply)(sim::PrinterState&);
        Bytes expected;
    };
    // Each row changes one field of the ready state, 12 80 00 00 00. Cover open is the inverted
    // one: it clears 0x80 in the second byte, while paper out (0x20), drawer open (0x10) and near
    // end (0x02) add to it, so paper out gives 0xA0. The firmware value takes the place of the
    // whole first byte.
    const Case cases[] = {
        {"ready", [](sim::PrinterState&) {}, {0x12, 0x80, 0, 0, 0}},
        {"offline", [](sim::PrinterState& s) { s.online = false; }, {0x1E, 0x80, 0, 0, 0}},
        {"cover open", [](sim::PrinterState& s) { s.coverOpen = true; }, {0x12, 0x00, 0, 0, 0}},
        {"paper out", [](sim::PrinterState& s) { s.paperOut = true; }, {0x12, 0xA0, 0, 0, 0}},
        {"near end", [](sim::PrinterState& s) { s.paperNearEnd = true; }, {0x12, 0x82, 0, 0, 0}},
        {"drawer open", [](sim::PrinterState& s) { s.drawerOpen = true; }, {0x12, 0x90, 0, 0, 0}},
        {"cut error", [](sim::PrinterState& s) { s.cutError = true; }, {0x12, 0x80, 0x08, 0, 0}},
        {"head hot", [](sim::PrinterState& s) { s.headHot = true; }, {0x12, 0x80, 0, 0x04, 0}},
        {"firmware", [](sim::PrinterState& s) { s.firmware = 0x9A; }, {0x9A, 0x80, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, or the changes would add up.
        sim::PrinterState state;
        c.apply(state);
        const auto got = sim::EncodeStatus(state);
        EXPECT_EQ(Bytes(got.begin(), got.end()), c.expected) << c.name;
    }
}

TEST(StatusRequestFilter, SeparatesRequestsFromPrintData) {
    struct Case {
        const char* name;
        Bytes stream;
        Bytes data;
        std::size_t requests;
    };
    // The same frame around another command, 1B 45. The filter cannot tell until it has seen the
    // inner bytes, and then has to give back the whole frame unchanged.
    const Bytes framedBold{0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x45, 0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};
    // Drops 1B 74 33, the code page command at the end, which leaves 11 of the 14 bytes.
    const Bytes framedNoCodePage(kFramedRequest.begin(), kFramedRequest.end() - 3);
    // The hard rows are those where a match starts and then breaks. In "near misses" 1D F8 30
    // fails on its last byte, and of the two 1D that follow the first is data while the second
    // opens a real request. In "framed request, then ESC" the 1B could begin the code page
    // command, but the 45 after it shows that both bytes are print data.
    const Case cases[] = {
        {"dialect 1", Concat({{'A'}, kRequest, {'B'}}), {'A', 'B'}, 1},
        {"dialect 0", Concat({{'A'}, kFramedRequest, {'B'}}), {'A', 'B'}, 1},
        {"framed other command", framedBold, framedBold, 0},
        {"framed request without code page", Concat({framedNoCodePage, {'x'}}), {'x'}, 1},
        {"framed request, then ESC", Concat({framedNoCodePage, {0x1B, 0x45}}), {0x1B, 0x45}, 1},
        {"near misses", {0x1D, 0xF8, 0x30, 0x1D, 0x1D, 0xF8, 0x31}, {0x1D, 0xF8, 0x30, 0x1D}, 1},
        {"two in a row", Concat({kRequest, kRequest}), {}, 2},
        {"cut at the end", {'z', 0x1D, 0xF8}, {'z', 0x1D, 0xF8}, 0},
    };
    for (const Case& c : cases) {
        // Whole, and byte by byte: the split must not matter.
        for (bool bytewise : {false, true}) {
            // A new filter for each pass, as it keeps unfinished matches between calls.
            sim::CStatusRequestFilter filter;
            Bytes data;
            std::size_t requests = 0;
            // Collects what Feed and Flush return, so the sum over many small calls can be
            // compared with that of one large call.
            const auto take = [&](const sim::CStatusRequestFilter::Result& r) {
                data.insert(data.end(), r.data.begin(), r.data.end());
                requests += r.requests;
            };
            if (bytewise) {
                for (std::uint8_t b : c.stream) {
                    take(filter.Feed(&b, 1));
                }
            } else {
                take(filter.Feed(c.stream.data(), c.stream.size()));
            }
            // Releases bytes still held as a possible start of a request. Without it "cut at the
            // end" would yield only the z, and 1D F8 would be lost.
            take(filter.Flush());
            EXPECT_EQ(data, c.data) << c.name << (bytewise ? " (bytewise)" : "");
            EXPECT_EQ(requests, c.requests) << c.name << (bytewise ? " (bytewise)" : "");
        }
    }
}

TEST_F(SimulatorTest, AnswersBothRequestFormsAndRecordsExactBytes) {
    m_printer.SetCoverOpen(true);
    EXPECT_EQ(Ask(kRequest), Status());
    // Fixes the bytes as well, since the line before compares two results of the same simulator
    // and would pass if both were wrong alike.
    EXPECT_EQ(Status(), (Bytes{0x12, 0x00, 0, 0, 0}));
    m_printer.SetCoverOpen(false);
    m_printer.SetPaperOut(true);
    EXPECT_EQ(Ask(kFramedRequest), (Bytes{0x12, 0xA0, 0, 0, 0}));

    const Bytes receipt{'T', 'o', 't', 'a', 'l', 0x0A, 0x1D, 0x56, 0x30};
    ASSERT_EQ(m_port->Write(receipt), static_cast<int>(receipt.size()));
    // The simulator takes data in on its own time, so the record may only be read after this wait.
    // Print data alone is counted: the two requests already received do not shorten it.
    ASSERT_TRUE(m_printer.WaitForData(receipt.size(), 2s));
    EXPECT_EQ(m_printer.DataBytes(), receipt);
    // This record holds the requests too, in the order of arrival, whereas DataBytes leaves them
    // out.
    EXPECT_EQ(m_printer.ReceivedBytes(), Concat({kRequest, kFramedRequest, receipt}));
    EXPECT_EQ(m_printer.StatusRequestCount(), 2u);
    EXPECT_EQ(m_printer.ReplyCount(), 2u);
    const auto chunks = m_printer.Received();
    ASSERT_FALSE(chunks.empty());
    EXPECT_LE(chunks.front().time, chunks.back().time);

    m_printer.SetRawStatus(std::array<std::uint8_t, 5>{1, 2, 3, 4, 5});
    // Paper is still out at this point, so the answer shows that the raw bytes replace the
    // computed status.
    EXPECT_EQ(Ask(kRequest), (Bytes{1, 2, 3, 4, 5}));
    m_printer.ClearReceived();
    EXPECT_TRUE(m_printer.ReceivedBytes().empty());
    // Clearing resets the counter together with the bytes; a later wait for requests counts from
    // zero again.
    EXPECT_EQ(m_printer.StatusRequestCount(), 0u);
}

TEST_F(SimulatorTest, FaultyRepliesAndSilence) {
    m_printer.SetReplyMode(sim::ReplyMode::Short);
    EXPECT_EQ(Ask(kRequest), (Bytes{0x12, 0x80, 0x00}));
    m_printer.SetReplyMode(sim::ReplyMode::Garbage);
    // Asks for seven bytes, two more than a proper reply has, to show that garbage can also be too
    // long.
    EXPECT_EQ(Ask(kRequest, 7).size(), 7u);
    m_printer.SetReplyMode(sim::ReplyMode::Silent);
    EXPECT_TRUE(Ask(kRequest).empty());
    // Three requests were sent up to here, one in each mode. The silent one counts too: it was
    // received, just not answered.
    EXPECT_TRUE(m_printer.WaitForStatusRequests(3, 1s));
    m_printer.SetReplyMode(sim::ReplyMode::Normal);
    EXPECT_EQ(Ask(kRequest), Status());
}

TEST_F(SimulatorTest, UnplugFailsTransfersAndReplugOffersANewDevice) {
    const std::string before = m_printer.DevicePath();
    m_printer.Unplug();
    EXPECT_FALSE(m_printer.IsPlugged());
    const std::uint8_t byte[] = {'x'};
    // The port was opened before the unplugging, so this is the failure a driver sees in the
    // middle of its work.
    EXPECT_EQ(m_port->Write(byte), -1);
    m_port->Close();
    // Opening by the link has to fail as well while the printer is away.
    EXPECT_NE(platform::CreatePosixSerialDevice()->Open(m_printer.LinkPath()), platform::ERROR_SUCCESS);

    ASSERT_TRUE(m_printer.Replug());
    // The link keeps its path and now leads to the new device, so a driver can reconnect under the
    // name it already knows.
    EXPECT_EQ(std::filesystem::read_symlink(m_printer.LinkPath()).string(), m_printer.DevicePath());
    // The old device was closed above and cannot come back to life; a new one has to be opened
    // through the link.
    Connect();
    EXPECT_EQ(Ask(kRequest), Status());
    EXPECT_EQ(m_port->Write(byte), 1);
    EXPECT_TRUE(m_printer.WaitForData(1, 2s));
    (void)before;
}

TEST_F(SimulatorTest, DrawerKickOpensTheDrawerWhichClosesByItself) {
    // This time has to cover the two checks for an open drawer below, and to end well within the 3
    // s wait after them.
    m_printer.SetDrawerAutoClose(100ms);
    // The buzzer pulse (1B 28 41 ...) beeps and leaves the drawer shut; the open command kicks it.
    const Bytes beep{0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x3C, 0x02, 0x02};
    ASSERT_EQ(m_port->Write(beep), static_cast<int>(beep.size()));
    // Waits until the beep has been taken in. Otherwise the drawer could be found shut merely
    // because the command had not arrived yet.
    ASSERT_TRUE(m_printer.WaitForData(beep.size(), 2s));
    EXPECT_FALSE(m_printer.State().drawerOpen);
    const Bytes pulse{0x1B, 0x76, 0x34};
    ASSERT_EQ(m_port->Write(pulse), static_cast<int>(pulse.size()));
    // The count runs from the start of the test, so it is 10 + 3 = 13 bytes, not the pulse's 3.
    ASSERT_TRUE(m_printer.WaitForData(beep.size() + pulse.size(), 2s));
    EXPECT_TRUE(m_printer.State().drawerOpen);
    // The drawer's bit in the second status byte, so the kick is visible to the driver and not
    // just in the simulator's state.
    EXPECT_EQ(Ask(kRequest)[1] & 0x10, 0x10);
    // The deadline keeps a drawer that never closes from hanging the test; the check after the
    // loop then reports it.
    const auto until = sim::Clock::now() + 3s;
    while (m_printer.State().drawerOpen && sim::Clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(m_printer.State().drawerOpen);
}

TEST_F(SimulatorTest, ReadsAtThePaceOfItsBaudRate) {
    m_printer.SetBaudRate(9600);  // 960 bytes a second
    // At ten bits a byte on the line, 9600 baud carries 960 bytes a second, and 192 / 960 is 0.2
    // s.
    const Bytes data(192, 'p');   // 200 ms of line time
    const auto start = sim::Clock::now();
    ASSERT_EQ(m_port->Write(data), static_cast<int>(data.size()));
    ASSERT_TRUE(m_printer.WaitForData(data.size(), 3s));
    // Only a lower bound, with 50 ms of slack for timing. An upper one would fail on a busy
    // machine; the 3 s wait above already limits that side.
    EXPECT_GE(sim::Clock::now() - start, 150ms);
}

TEST_F(SimulatorTest, DataSinkSeesPrintDataOnly) {
    // The sink refers to these two locals, so all the data has to arrive before the test body
    // ends. The mutex is there because the sink may be called while the test thread is running.
    Bytes seen;
    std::mutex lock;
    m_printer.SetDataSink([&](std::span<const std::uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(lock);
        seen.insert(seen.end(), bytes.begin(), bytes.end());
    });
    // Five bytes go out, 1 + 3 + 1, but the wait below is for two, as the request in the middle is
    // not print data.
    ASSERT_EQ(m_port->Write(Concat({{'a'}, kRequest, {'b'}})), 5);
    ASSERT_TRUE(m_printer.WaitForData(2, 2s));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen, (Bytes{'a', 'b'}));
}

// A printer with its cover open or its paper out prints nothing: data collects in the receive buffer, status
// requests are still answered as they come off the line, and once the buffer is full the printer takes no
// more, so a request behind data waits on the line. Mended, it prints everything once, in order, and answers
// the waiting request.
TEST(SimulatorBufferTest, CoverOpenOrPaperOutFillsTheReceiveBufferThenTheLineWaits) {
    // The fault is a pointer to the setter, so one body runs for both causes, each time on a new
    // simulator.
    struct Case {
        const char* what;
        void (CPrinterSimulator::*fault)(bool);
    };
    for (const Case c : {Case{"cover open", &CPrinterSimulator::SetCoverOpen},
                         Case{"paper out", &CPrinterSimulator::SetPaperOut}}) {
        SCOPED_TRACE(c.what);
        CPrinterSimulator::Options options;
        // Chosen to lie between the first part of the job, 40 bytes, and the whole of 140, so that
        // the first part fits and the second overflows.
        options.receiveBuffer = 64;
        CPrinterSimulator printer(options);
        ASSERT_TRUE(printer.Start());
        Bytes printed;
        std::mutex lock;
        printer.SetDataSink([&](std::span<const std::uint8_t> bytes) {
            std::lock_guard<std::mutex> guard(lock);
            printed.insert(printed.end(), bytes.begin(), bytes.end());
        });
        auto port = platform::CreatePosixSerialDevice();
        ASSERT_EQ(port->Open(printer.LinkPath()), platform::ERROR_SUCCESS);
        ASSERT_TRUE(port->SetTimeouts(platform::COMMTIMEOUTS{platform::MAXDWORD, 10, 300, 10, 500}));
        // Sends the data and the request in a single write, so the request always stands behind
        // the data on the line. An empty result means that no answer came within the read
        // time-out.
        auto ask = [&](const Bytes& before) {
            const Bytes bytes = Concat({before, kRequest});
            EXPECT_EQ(port->Write(bytes), static_cast<int>(bytes.size()));
            Bytes reply(5);
            const int n = port->Read(reply);
            reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return reply;
        };
        Bytes job;
        // Running letters instead of one repeated byte, so that a lost, doubled or misplaced piece
        // shows up in the comparison.
        for (int i = 0; i < 140; ++i) job.push_back(static_cast<std::uint8_t>('A' + i % 26));
        const Bytes first(job.begin(), job.begin() + 40);
        const Bytes rest(job.begin() + 40, job.end());

        (printer.*c.fault)(true);
        // Taken while the fault is on, so the expected reply carries its bit.
        const auto faulty = printer.StatusBytes();
        EXPECT_EQ(ask(first), Bytes(faulty.begin(), faulty.end())) << "answered while nothing prints";
        EXPECT_EQ(printer.BufferedCount(), first.size());
        // With 40 of 64 bytes used there is still room, so the printer does not count as busy
        // although it prints nothing.
        EXPECT_FALSE(printer.IsBusy());

        // Of these 100 bytes only 24 fit, 40 + 24 = 64. The other 76 stay on the line with the
        // request behind them, so the read times out.
        EXPECT_EQ(ask(rest), Bytes{}) << "the request waits behind data the full printer does not take";
        EXPECT_TRUE(printer.IsBusy());
        EXPECT_EQ(printer.BufferedCount(), 64u);
        // This record grows when a byte enters the buffer, not when it is printed; the sink is
        // what shows printing.
        EXPECT_EQ(printer.DataBytes(), Bytes(job.begin(), job.begin() + 64));
        {
            // The braces release the lock before the fault is cleared. Held any longer, it would
            // block the sink that has to print the collected data.
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(printed, Bytes{});
        }

        (printer.*c.fault)(false);
        // Read again, since the waiting request is answered with the state at the time it is
        // reached, not with the state when it was sent.
        const auto mended = printer.StatusBytes();
        Bytes late(5);
        // Reads without sending anything: this is the late answer to the second request.
        const int n = port->Read(late);
        late.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(late, Bytes(mended.begin(), mended.end())) << "the waiting request is answered";
        ASSERT_TRUE(printer.WaitForData(job.size(), 2s));
        EXPECT_EQ(printer.DataBytes(), job);
        EXPECT_EQ(printer.BufferedCount(), 0u);
        // Still two: the delayed request is counted once, and reading its answer added none.
        EXPECT_EQ(printer.StatusRequestCount(), 2u);
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(printed, job) << "printed once, in order";
    }
}

TEST_F(SimulatorTest, CommandsSteerThePrinter) {
    bool quit = false;
    struct Case {
        const char* command;
        const char* answerStart;
    };
    // The commands run in order on one printer and build on each other. The first status gives 9A
    // 12: cover open clears 0x80, then the drawer adds 0x10 and near end 0x02. "raw" hides that
    // state until "raw off" brings it back.
    const Case cases[] = {
        {"cover open", "ok"},
        {"paper near", "ok"},
        {"drawer open", "ok"},
        {"firmware 9a", "ok"},
        {"status", "status 9A 12"},
        {"cover close", "ok"},
        {"paper ok", "ok"},
        {"drawer close", "ok"},
        {"raw 01 02 03 04 05", "ok"},
        {"status", "status 01 02 03 04 05"},
        {"raw off", "ok"},
        {"raw 01 02", "error"},
        {"firmware zz", "error"},
        {"frobnicate", "error"},
        {"reply silent", "ok"},
        {"reply normal", "ok"},
        {"baud 0", "ok"},
    };
    for (const Case& c : cases) {
        const std::string answer = sim::ExecuteCommand(m_printer, c.command, quit);
        // Compares the beginning only, so an error may go on to explain itself.
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.command << " -> " << answer;
    }
    // Everything but the firmware was set back, and the refused "raw 01 02" and "firmware zz" must
    // have changed nothing.
    EXPECT_EQ(Status(), (Bytes{0x9A, 0x80, 0, 0, 0}));
    EXPECT_FALSE(quit);
    ASSERT_EQ(m_port->Write(Concat({{0x41}, kRequest})), 4);
    // The request is the last thing sent, so once it is counted the data byte before it has been
    // recorded too.
    ASSERT_TRUE(m_printer.WaitForStatusRequests(1, 2s));
    EXPECT_EQ(sim::ExecuteCommand(m_printer, "dump", quit), "41");
    EXPECT_EQ(sim::ExecuteCommand(m_printer, "dump all", quit), "41 1D F8 31");
    // From here on the fixture's port belongs to a device that is gone; the steps below speak to
    // the simulator only.
    EXPECT_EQ(sim::ExecuteCommand(m_printer, "unplug", quit), "ok");
    EXPECT_FALSE(m_printer.IsPlugged());
    EXPECT_EQ(sim::ExecuteCommand(m_printer, "replug", quit), "ok");
    EXPECT_TRUE(m_printer.IsPlugged());
    // Upper case is accepted too. The command only sets the flag; ending is left to the caller.
    EXPECT_EQ(sim::ExecuteCommand(m_printer, "QUIT", quit), "ok");
    EXPECT_TRUE(quit);
}

TEST(Simulator, StopRemovesItsSymlinkOnly) {
    CPrinterSimulator printer;
    ASSERT_TRUE(printer.Start());
    EXPECT_TRUE(std::filesystem::is_symlink(printer.LinkPath()));
    printer.Stop();
    // symlink_status looks at the link itself. A plain exists() follows it, and would also report
    // false for a link left behind with its device gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(printer.LinkPath())));
    printer.Stop();  // twice is harmless
}

}  // namespace
