// The .reg text form of the configuration store (REGEDIT5 layout): export, list and import.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace regtool {

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";

/// Writes the key `path` ("HKEY_LOCAL_MACHINE\..." or a hive name; empty: both hives) with all its subkeys as
/// a .reg file. Texts are UTF-8 (a lone surrogate is kept in the generalised UTF-8 form, so nothing is lost);
/// a REG_SZ value that is not a plain zero-terminated text is written as hex(1). False, with `error` set,
/// when the key cannot be read.
bool ExportRegistry(std::ostream& out, const std::string& path, std::string& error);

/// Writes the key tree below `path` for people: one line per key, values indented under it.
bool ListRegistry(std::ostream& out, const std::string& path, std::string& error);

/// Applies a .reg file in one transaction: [KEY] creates a key, [-KEY] deletes a key with its subkeys,
/// "name"="text", @="text", "name"=hex:.., hex(N):.., dword:.. write values, "name"=- deletes one. The whole
/// file is checked first: a malformed file is refused with "line N: ..." in `error` and changes nothing; so
/// is a file whose changes cannot all be written.
bool ImportRegFile(std::string_view content, std::string& error);

/// The most an import file may hold: a .reg file of a whole store is well under 1 MiB.
inline constexpr std::size_t kMaxImportBytes = 16u << 20;

/// Reads an import file ("-": standard input) whole, at most kMaxImportBytes: a path must name a regular
/// file (a directory, FIFO or device is refused without being read or waited on); standard input is read up
/// to the limit. False, with `error` set (naming the file and the reason), when it cannot be read.
bool ReadImportFile(const std::string& path, std::string& content, std::string& error);

}  // namespace regtool
