// Addresses, ports and waits of the board protocol; every one a setting, with the boards' own values as defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netboard {

struct NetBoardSettings {
    /// Where find and save messages go: the limited broadcast address, or any IPv4 address (tests: loopback).
    std::string destination = "255.255.255.255";
    /// The UDP port the boards listen on.
    std::uint16_t boardPort = 1460;
    /// The UDP port messages are sent from (0: any free port).
    std::uint16_t sourcePort = 5001;
    /// Local addresses to send from, one pass each; empty: the machine's interface list (one pass per adapter).
    std::vector<std::string> localAddresses;

    // Waits in milliseconds.
    int emptyPollWait = 350;      ///< after a poll that found nothing pending
    int failedReadWait = 400;     ///< after a receive that read nothing
    int orlenaShortWait = 5;      ///< Orlena: after a poll that found less than a record
    int passLimit = 10000;        ///< one discovery pass at most
    int sendPassWait = 1000;      ///< after a save message, per wait
    int sendPassWaits = 4;        ///< waits after a save message, per local address
    int restartWait = 1000;       ///< for the board's restart, per wait
    int restartWaits = 10;        ///< waits for the board's restart after the save messages
    int reconnectWait = 2000;     ///< before a send is tried again on a recreated socket
    int writableLimit = 1000;     ///< waiting for the socket to become writable before a send
};

/// The settings in force: the defaults, changed by the values of the key
/// "SOFTWARE\Tarnwick\OPOS Printer Setup\Network Boards" in the configuration store ("Destination",
/// "BoardPort", "SourcePort", "LocalAddresses" as a comma-separated list). A value that does not parse keeps
/// the default.
NetBoardSettings LoadNetBoardSettings();

}  // namespace netboard
