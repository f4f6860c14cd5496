// trw-printer-sim: a simulated receipt printer on a pseudo-terminal, steered by commands on standard input
// and, optionally, on a local unix socket (one command a line, one answer a line).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/simulator/CommandInterpreter.h"
#include "tools/simulator/NetworkPrinter.h"
#include "tools/simulator/PrinterSimulator.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: trw-printer-sim [--link PATH] [--socket PATH] [--baud N] [--buffer BYTES] [--drawer-autoclose MS]\n"
        "                       [--drawer-sensor open-low|open-high]\n"
        "                       [--png DIR [--model 0|1] [--paper 0..9]]\n"
        "                       [--tcp PORT [--tcp-address ADDR]]\n"
        "  --link PATH            symlink to the printer's port (default: a new path in the temp directory)\n"
        "  --socket PATH          also take commands on a unix socket at PATH (mode 0600)\n"
        "  --baud N               read at the pace of N bits per second (default: no limit)\n"
        "  --buffer BYTES         receive buffer size (default 4096); while the cover is open or the paper\n"
        "                         is out nothing prints, and once the buffer is full the printer takes no\n"
        "                         more data from the line (status requests are still answered as they come)\n"
        "  --drawer-autoclose MS  close the drawer by itself MS milliseconds after it opened\n"
        "  --drawer-sensor open-low|open-high\n"
        "                         the drawer sensor's level while the drawer is open (default open-low, as a\n"
        "                         drawer entry with the default PinOpen 0 reads it; open-high for PinOpen 1)\n"
        "  --png DIR              draw what is printed into DIR/receipt-NNN.png, one picture per cut, as a\n"
        "                         printer of the model and paper setting prints it (default: 0 and 5)\n"
        "  --tcp PORT             also be a network printer: listen on TCP PORT (0: a free one) of ADDR\n"
        "                         (default 127.0.0.1); commands 'net drop [abort]' and 'net restore'\n"
        "Commands are read from standard input; type 'help' for the list.\n");
}

// A listening unix socket that only this user can reach. A stale socket file at the path is replaced;
// any other kind of file is left alone.
int Listen(const std::string& path) {
    sockaddr_un addr{};
    // The comparison is >= because the terminating null needs a byte too: with Linux's 108-byte
    // sun_path, 107 characters fit and 108 are refused. The copy of size() + 1 bytes further down
    // relies on this check.
    if (path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "trw-printer-sim: socket path too long: %s\n", path.c_str());
        return -1;
    }
    struct stat st {};
    // lstat looks at the path itself, not at what it points to, so a symlink is refused here even
    // when its target is a socket. When lstat fails, normally because nothing is there, the code
    // goes straight on to bind.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            std::fprintf(stderr, "trw-printer-sim: %s exists and is not a socket\n", path.c_str());
            return -1;
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, so that a client which disappears between poll and accept4 gives an error
    // there instead of stalling the command loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::perror("trw-printer-sim: socket");
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind creates the socket file with the umask applied, so group and others have no access from
    // the first moment, which a later chmod could not promise. The umask belongs to the whole
    // process, hence it is put back right after bind, before the result is looked at.
    const mode_t old = ::umask(077);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (rc < 0 || ::listen(fd, 4) < 0) {
        std::perror("trw-printer-sim: bind");
        ::close(fd);
        return -1;
    }
    return fd;
}

void WriteAll(int fd, const std::string& text) {
    // write may take only part of the text, so done counts what has gone out and the rest is tried
    // again. On any error but EINTR the remainder is dropped without a report; main ignores
    // SIGPIPE, so a client that hung up shows as such an error and does not end the process.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

/// The command line's settings.
struct Settings {
    sim::CPrinterSimulator::Options options;
    // Empty means no command socket; commands then come from standard input alone.
    std::string socketPath;
    // Milliseconds; main passes on only values above 0, so 0 leaves automatic closing unset.
    long autoClose = 0;
    // Empty means no pictures: main then creates no renderer, and the model and paper settings go
    // unused.
    std::string pngDirectory;
    int model = 0;
    int paper = 5;
    // -1 means no network printer. 0 cannot serve for that, as it is a valid request for any free
    // port.
    long tcpPort = -1;
    std::string tcpAddress = "127.0.0.1";
};

/// Reads the command line; -1 when the simulator is to run, else the exit status.
int ParseArgs(int argc, char** argv, Settings& settings) {
    sim::CPrinterSimulator::Options& options = settings.options;
    // The drawer reads as a drawer entry made with the defaults (PinOpen 0: a low sensor is an open drawer).
    options.drawerOpenHigh = false;
    std::string& socketPath = settings.socketPath;
    long& autoClose = settings.autoClose;
    std::string& pngDirectory = settings.pngDirectory;
    int& model = settings.model;
    int& paper = settings.paper;
    long& tcpPort = settings.tcpPort;
    std::string& tcpAddress = settings.tcpAddress;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the branches and ends in
        // the usage text with status 2. Otherwise the next argument is taken as the value whatever
        // it looks like, and a repeated option overrides the earlier one.
        const bool hasValue = i + 1 < argc;
        if (arg == "--link" && hasValue) {
            options.linkPath = argv[++i];
        } else if (arg == "--socket" && hasValue) {
            socketPath = argv[++i];
        } else if (arg == "--baud" && hasValue) {
            options.baudRate = std::atoi(argv[++i]);
        } else if (arg == "--buffer" && hasValue) {
            const long bytes = std::atol(argv[++i]);
            // Tested while still signed: -1 cast to size_t would become an enormous buffer. Text
            // without a leading number reads as 0 and is refused as well.
            if (bytes < 1) {
                Usage();
                return 2;
            }
            options.receiveBuffer = static_cast<std::size_t>(bytes);
        } else if (arg == "--drawer-sensor" && hasValue) {
            const std::string polarity = argv[++i];
            if (polarity != "open-low" && polarity != "open-high") {
                Usage();
                return 2;
            }
            options.drawerOpenHigh = polarity == "open-high";
        } else if (arg == "--drawer-autoclose" && hasValue) {
            autoClose = std::atol(argv[++i]);
        } else if (arg == "--png" && hasValue) {
            pngDirectory = argv[++i];
        } else if (arg == "--model" && hasValue) {
            model = std::atoi(argv[++i]) == 1 ? 1 : 0;
        } else if (arg == "--paper" && hasValue) {
            paper = std::atoi(argv[++i]);
        } else if (arg == "--tcp" && hasValue) {
            tcpPort = std::atol(argv[++i]);
            // Checked as a long because main narrows the port to 16 bits, where 65536 would turn
            // into 0 and silently ask for a free port.
            if (tcpPort < 0 || tcpPort > 65535) {
                Usage();
                return 2;
            }
        } else if (arg == "--tcp-address" && hasValue) {
            tcpAddress = argv[++i];
        } else {
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // Exit statuses are 0 or above, so main can tell "run" from "exit" by the sign.
    return -1;
}

/// Takes commands from standard input and the socket's clients until quit, end of input or a signal.
void CommandLoop(sim::CPrinterSimulator& printer, sim::CNetworkPrinter* board, int signals, int listener) {
    bool quit = false;
    bool stdinOpen = true;
    std::map<int, std::string> clients;  // connected socket -> unfinished line
    std::string input;
    // With a listener the loop outlives the end of standard input, so the simulator can run in the
    // background and be steered through the socket. Without one, the end of input ends the loop.
    while (!quit && (stdinOpen || listener >= 0)) {
        std::vector<pollfd> fds;
        // The first three slots are fixed: 0 signals, 1 standard input, 2 listener. Clients follow
        // from 3 on, and the code below depends on these positions.
        fds.push_back({signals, POLLIN, 0});
        // poll skips entries with a negative descriptor and reports no events for them, so a
        // closed input or an absent listener keeps its slot without shifting the others.
        fds.push_back({stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (const auto& [fd, pending] : clients) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("trw-printer-sim: poll");
            break;
        }
        // Looked at first, so a signal wins over commands that arrived in the same round. The
        // signal is not read from the descriptor, since the loop ends here anyway.
        if (fds[0].revents & POLLIN) {
            break;
        }
        char buffer[1024];
        // Runs each complete line of a stream; answers go back to the same descriptor.
        const auto feed = [&](std::string& pending, int answerFd) {
            std::size_t end;
            // A read may end anywhere in a line: from "ab\ncd" this runs "ab" and leaves "cd"
            // pending until its newline arrives. Once a command sets quit, the lines after it are
            // not run.
            while (!quit && (end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Network commands go to the board only when there is one; without --tcp they
                // reach ExecuteCommand like any other line.
                const std::string answer = board != nullptr && sim::IsNetworkCommand(line)
                                               ? sim::ExecuteNetworkCommand(*board, line)
                                               : sim::ExecuteCommand(printer, line, quit);
                if (!answer.empty()) {
                    WriteAll(answerFd, answer + "\n");
                }
            }
        };
        // When the writer of a pipe closes it, poll can report POLLHUP without POLLIN. Testing
        // POLLIN alone would miss the end of input, and poll would return at once over and over.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                stdinOpen = false;
                // Ends a last line that came without a newline, so that feed still runs it.
                input += '\n';
            } else if (n > 0) {
                input.append(buffer, static_cast<std::size_t>(n));
            }
            feed(input, STDOUT_FILENO);
        }
        if (listener >= 0 && (fds[2].revents & POLLIN)) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Adds the client with an empty pending line. It is not in fds yet, so it is first
                // read in the next round.
                clients[client];
            }
        }
        // Walks the fds snapshot and not the map, so erasing a client inside the loop disturbs
        // nothing.
        for (std::size_t i = 3; i < fds.size() && !quit; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const int fd = fds[i].fd;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A client that hangs up loses its unfinished line, unlike standard input, whose last
            // line is still run.
            if (n <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            clients[fd].append(buffer, static_cast<std::size_t>(n));
            feed(clients[fd], fd);
        }
    }
    for (const auto& [fd, pending] : clients) {
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (const int rc = ParseArgs(argc, argv, settings); rc >= 0) {
        return rc;
    }
    const sim::CPrinterSimulator::Options& options = settings.options;
    const std::string& socketPath = settings.socketPath;
    const std::string& pngDirectory = settings.pngDirectory;
    const std::string& tcpAddress = settings.tcpAddress;

    // Signals arrive on a descriptor so the command loop can end cleanly (symlink and socket removed).
    sigset_t mask;
    // Blocking must come before the simulator's thread starts, because threads inherit the mask. A
    // thread with these signals unblocked could receive one with its default action, ending the
    // process without the cleanup below. signalfd also needs them blocked to report them.
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const int signals = ::signalfd(-1, &mask, SFD_CLOEXEC);

    sim::CPrinterSimulator printer(options);
    // The paper: fed on the simulator's thread, finished here after the thread stopped.
    std::unique_ptr<sim::CReceiptRenderer> renderer;
    // Shared with the picture sink by reference; it numbers the pictures from 1 and advances even
    // when a picture could not be written.
    int pictures = 0;
    if (!pngDirectory.empty()) {
        // The error_code overload keeps a failure from throwing; an unusable directory shows up
        // later as the sink's "cannot write" message.
        std::error_code ignored;
        std::filesystem::create_directories(pngDirectory, ignored);
        renderer = std::make_unique<sim::CReceiptRenderer>(sim::GeometryForEntry(settings.model, settings.paper));
        if (!renderer->Ok()) {
            std::fprintf(stderr, "trw-printer-sim: %s\n", renderer->Error().c_str());
            return 1;
        }
        renderer->SetPictureSink([&pngDirectory, &pictures](const sim::PaperPicture& picture) {
            const std::string path = sim::WriteNumberedPng(picture, pngDirectory, "receipt", ++pictures);
            if (path.empty()) {
                std::fprintf(stderr, "trw-printer-sim: cannot write a picture into %s\n", pngDirectory.c_str());
            } else {
                std::printf("trw-printer-sim: printed %s\n", path.c_str());
                std::fflush(stdout);
            }
        });
        // Set before Start so that no early bytes miss the paper. The lambda holds a plain pointer
        // while main keeps ownership, so the printer has to be stopped before the renderer is
        // destroyed.
        printer.SetDataSink([r = renderer.get()](std::span<const std::uint8_t> bytes) { r->Feed(bytes); });
    }
    if (settings.autoClose > 0) {
        printer.SetDrawerAutoClose(std::chrono::milliseconds(settings.autoClose));
    }
    if (!printer.Start()) {
        return 1;
    }
    std::unique_ptr<sim::CNetworkPrinter> board;
    if (settings.tcpPort >= 0) {
        board = std::make_unique<sim::CNetworkPrinter>(
            printer, sim::CNetworkPrinter::Options{tcpAddress, static_cast<std::uint16_t>(settings.tcpPort)});
        // From here on the printer is running, so each failure path stops it before returning.
        if (!board->Start()) {
            printer.Stop();
            return 1;
        }
        // Prints the port the board reports and not the one requested, which may have been 0.
        std::printf("trw-printer-sim: network printer at %s:%u\n", tcpAddress.c_str(), board->Port());
    }
    int listener = -1;
    if (!socketPath.empty() && (listener = Listen(socketPath)) < 0) {
        board.reset();
        printer.Stop();
        return 1;
    }
    // Comes after the port, the network side and the command socket have all started, and is
    // flushed, so a script reading this output can wait for it before connecting.
    std::printf("trw-printer-sim: printer at %s (%s)%s%s\n", printer.LinkPath().c_str(),
                printer.DevicePath().c_str(), listener >= 0 ? ", commands on " : "",
                listener >= 0 ? socketPath.c_str() : "");
    std::fflush(stdout);

    CommandLoop(printer, board.get(), signals, listener);
    if (listener >= 0) {
        ::close(listener);
        ::unlink(socketPath.c_str());
    }
    // The board was built on the printer, so it goes first. Finish comes after Stop so that it
    // does not run while the simulator's thread is still feeding the renderer.
    board.reset();
    printer.Stop();
    if (renderer) {
        renderer->Finish();
        if (renderer->UnknownByteCount() > 0) {
            std::printf("trw-printer-sim: %zu bytes were no command (grey boxes on the paper)\n",
                        renderer->UnknownByteCount());
        }
    }
    return 0;
}
