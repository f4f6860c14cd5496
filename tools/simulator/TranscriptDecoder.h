// Turns the bytes a simulated printer received into a readable transcript: text lines and commands by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

/// Decodes printer bytes of one command dialect (0: KT5500 with its framed mode commands, 1: VX6300TH).
/// Each transcript line is either printed text, "| " followed by the characters of one printed line (bytes
/// outside printable ASCII as \xNN), or a run of commands, each in brackets ("[align centre] [double wide
/// on]"). The framing of dialect-0 mode commands is left out, and so is a code page selection that repeats
/// the one in force. Bytes that form no known command are shown by value. A plain function of its input.
std::vector<std::string> DecodeTranscript(std::span<const std::uint8_t> bytes, int dialect);

/// The code page that the table byte t of ESC t selects in a dialect; 0 when the dialect has no such table.
int CodePageOfTable(std::uint8_t t, int dialect);

}  // namespace sim
