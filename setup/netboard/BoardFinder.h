// Discovery and configuration of network boards: find messages, the replies, save messages.
#pragma once

#include "BoardInfo.h"
#include "BoardSocket.h"
#include "NetBoardSettings.h"

namespace netboard {

/// Number of network adapters, adapters with the same hardware address, address, mask and gateway counted
/// once; 0 when the interface list cannot be read.
int CountAdapters();

/// Broadcasts the family's find message from each local address and collects the boards that answer, in the
/// order first found, each hardware address once. A silent network ends a pass after about six empty polls
/// (2.1 s with the default waits); a busy one after `passLimit`. Runs on the caller's thread; `pump` keeps the
/// window painted during the waits.
/// A search that `stop` ends answers the boards found so far.
BoardList FindBoards(BoardFamily family, const NetBoardSettings& settings, const PumpFunction& pump = {},
                     const StopFunction& stop = {});

/// Broadcasts the board's save message from each local address, waiting after each, then waits for the board
/// to restart. Send failures are not reported: the next search shows whether the board took the settings.
/// `stop` ends the waits (the message already sent stays sent).
void SendBoardSettings(const TypeBoardInfo& board, const NetBoardSettings& settings, const PumpFunction& pump = {},
                       const StopFunction& stop = {});

/// The local addresses the passes send from: the settings' list when it has one, else the interface list's.
std::vector<platform::Ipv4Address> LocalAddressesFor(const NetBoardSettings& settings);
/// The number of passes: one per listed address when the settings list them, else CountAdapters (at least 1).
int PassCount(const NetBoardSettings& settings);

}  // namespace netboard
