// trw-board-sim: simulated network boards of either family on a UDP port, for the setup program and its tests.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BoardSimulator.h"

namespace {

// Turns the command line into a configured simulator, then serves it until quit or a signal. The
// options are parsed first, with ParseBoard and ParseReply for the compound values, and handed to
// the simulator before it starts; after that main stays in RunCommands. That loop wakes about
// every 200 ms to report new saves and to look at g_stop, the flag that both the signal handler
// and the quit command set. The exit code is 2 for a bad command line and 1 when the port cannot
// be bound.
volatile sig_atomic_t g_stop = 0;
// Only sets a flag, as little else is allowed inside a signal handler; RunCommands does the actual
// ending.
void OnSignal(int) { g_stop = 1; }

void Usage() {
    std::cerr << "usage: trw-board-sim --family orlena|tamsin [--listen ADDRESS] [--port N] [--packed]\n"
                 "                     [--answer-by-broadcast]\n"
                 "                     [--reply normal|twice|late:MS|garbage|silent] [--restart-delay MS]\n"
                 "                     --board MAC/IP[/MASK[/GATEWAY[/PORT[/dhcp]]]] ...\n"
                 "  Listens on ADDRESS:N (default 127.0.0.1:1460; port 0 = any free port), answers find\n"
                 "  messages of the family with one reply per board and takes save messages for its boards.\n"
                 "  Standard input takes commands: reply MODE, list, quit.\n";
}

// Changes late only for the "late:" form: "late:250" gives 250. On false, mode and late may
// already be overwritten, so callers use them only after true.
bool ParseReply(const std::string& text, sim::ReplyMode& mode, int& late) {
    if (text == "normal") mode = sim::ReplyMode::Normal;
    else if (text == "twice") mode = sim::ReplyMode::Twice;
    else if (text == "garbage") mode = sim::ReplyMode::Garbage;
    else if (text == "silent") mode = sim::ReplyMode::Silent;
    else if (text.rfind("late:", 0) == 0) {
        mode = sim::ReplyMode::Late;
        try {
            late = std::stoi(text.substr(5));
        } catch (...) {
            return false;
        }
        return late >= 0;
    } else {
        return false;
    }
    return true;
}

// Parts left out at the end keep the defaults of SimBoard. Since position decides the meaning,
// dhcp can only follow a mask, a gateway and a port.
bool ParseBoard(const std::string& text, sim::SimBoard& board) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    if (parts.size() < 2 || parts.size() > 6 || !sim::ParseMac(parts[0], board.mac)) return false;
    // A part that is absent counts as success and leaves out untouched; one that is present must
    // parse.
    auto address = [&](std::size_t i, platform::Ipv4Address& out) {
        if (i >= parts.size()) return true;
        const auto a = platform::Ipv4Address::Parse(parts[i]);
        if (a) out = *a;
        return a.has_value();
    };
    if (!address(1, board.ip) || !address(2, board.mask) || !address(3, board.gateway)) return false;
    if (parts.size() > 4) {
        try {
            const int port = std::stoi(parts[4]);
            // Checked as int before narrowing: 70000 would otherwise turn into port 70000 - 65536
            // = 4464.
            if (port < 0 || port > 65535) return false;
            board.port = static_cast<std::uint16_t>(port);
        } catch (...) {
            return false;
        }
    }
    if (parts.size() > 5) {
        if (parts[5] != "dhcp") return false;
        board.dhcp = true;
    }
    return true;
}

std::string Describe(const sim::SimBoard& b) {
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", b.mac[0], b.mac[1], b.mac[2], b.mac[3],
                  b.mac[4], b.mac[5]);
    return std::string(mac) + " " + b.ip.ToString() + " mask " + b.mask.ToString() + " gateway " +
           b.gateway.ToString() + " port " + std::to_string(b.port) + (b.dhcp ? " dhcp" : "");
}

/// Reads commands from standard input (reply MODE, list, quit) and shows each saved settings message, until
/// quit or a signal.
void RunCommands(sim::CBoardSimulator& simulator, sim::ReplyMode& mode, int& late) {
    bool input = true;
    std::string line;
    std::size_t savesShown = 0;
    while (!g_stop) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // After the end of input poll could report the descriptor ready at once every time, so the
        // wait becomes a plain sleep. The 200 ms limit bounds how long g_stop goes unread.
        const int rc = input ? poll(&p, 1, 200) : (usleep(200000), 0);
        // SaveMessages returns the whole list, which only grows, so savesShown marks where the
        // last pass stopped: with 2 shown and 3 stored, just saves[2] is printed.
        for (const auto saves = simulator.SaveMessages(); savesShown < saves.size(); ++savesShown)
            std::cout << "saved: " << saves[savesShown].size() << " bytes" << std::endl;
        if (rc <= 0) continue;
        char buffer[512];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input = false;  // no more commands; run until a signal
            continue;
        }
        // A read can end in mid-line, so the rest waits in line for its newline: "reply si"
        // followed by "lent\nlist\n" yields "reply silent" and "list".
        line.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = line.find('\n')) != std::string::npos; line.erase(0, nl + 1)) {
            std::stringstream cmd(line.substr(0, nl));
            std::string word, arg;
            cmd >> word >> arg;
            if (word == "quit") g_stop = 1;
            else if (word == "list") {
                for (const auto& b : simulator.Boards()) std::cout << Describe(b) << "\n";
                std::cout << "finds: " << simulator.FindCount() << std::endl;
            } else if (word == "reply" && ParseReply(arg, mode, late)) {
                simulator.SetReplyMode(mode, late);
                std::cout << "ok" << std::endl;
            } else if (!word.empty()) {
                std::cout << "unknown command (reply MODE, list, quit)" << std::endl;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    sim::BoardSimFamily family = sim::BoardSimFamily::Orlena;
    // Orlena is only a starting value; this flag makes the option compulsory.
    bool haveFamily = false;
    platform::Ipv4Address listen{{127, 0, 0, 1}};
    int port = 1460;
    bool packed = false;
    bool broadcastAnswers = false;
    sim::ReplyMode mode = sim::ReplyMode::Normal;
    int late = 0;
    int restartDelay = 3000;
    std::vector<sim::SimBoard> boards;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value, so the loop does not take it for an option. At the end of the
        // arguments it exits directly, without the usage text.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "trw-board-sim: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Failures of std::stoi and the explicit throws all derive from std::exception, so a bad
        // value ends in the one handler below.
        try {
            if (arg == "--family") {
                const std::string f = value();
                if (f != "orlena" && f != "tamsin") throw std::invalid_argument(f);
                family = f == "orlena" ? sim::BoardSimFamily::Orlena : sim::BoardSimFamily::Tamsin;
                haveFamily = true;
            } else if (arg == "--listen") {
                const auto a = platform::Ipv4Address::Parse(value());
                if (!a) throw std::invalid_argument("address");
                listen = *a;
            } else if (arg == "--port") {
                port = std::stoi(value());
                if (port < 0 || port > 65535) throw std::invalid_argument("port");
            } else if (arg == "--packed") {
                packed = true;
            } else if (arg == "--answer-by-broadcast") {
                broadcastAnswers = true;
            } else if (arg == "--reply") {
                if (!ParseReply(value(), mode, late)) throw std::invalid_argument("reply");
            } else if (arg == "--restart-delay") {
                restartDelay = std::stoi(value());
            } else if (arg == "--board") {
                sim::SimBoard b;
                if (!ParseBoard(value(), b)) throw std::invalid_argument("board");
                boards.push_back(b);
            } else if (arg == "--help" || arg == "-h") {
                Usage();
                return 0;
            } else {
                throw std::invalid_argument(arg);
            }
        } catch (const std::exception&) {
            std::cerr << "trw-board-sim: bad argument " << arg << "\n";
            Usage();
            return 2;
        }
    }
    if (!haveFamily || boards.empty()) {
        Usage();
        return 2;
    }
    sim::CBoardSimulator simulator(family, listen, static_cast<std::uint16_t>(port));
    // All settings are in place before Start, so the first find already meets the full
    // configuration.
    for (const auto& b : boards) simulator.AddBoard(b);
    simulator.SetPacked(packed);
    simulator.SetAnswerByBroadcast(broadcastAnswers);
    simulator.SetReplyMode(mode, late);
    simulator.SetRestartDelay(restartDelay);
    if (!simulator.Start()) {
        std::cerr << "trw-board-sim: cannot listen on " << listen.ToString() << ":" << port << "\n";
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Shows the port really bound, which differs from port when that is 0. std::endl flushes, so a
    // program reading this through a pipe sees it at once.
    std::cout << "trw-board-sim: listening on " << listen.ToString() << ":" << simulator.Port() << std::endl;

    RunCommands(simulator, mode, late);
    simulator.Stop();
    return 0;
}
