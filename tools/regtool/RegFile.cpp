// The .reg text form of the configuration store: writing keys out and applying a file in one transaction.
#include "tools/regtool/RegFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"

namespace regtool {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;
using platform::RegistryKey;
using platform::Utf16ToWtf8;
using platform::Wtf8ToUtf16;

namespace {

// ---- key paths ----

struct KeyPath {
    HKEY hive = nullptr;
    // The long form even when the text said HKLM, so that listings and section lines show one
    // spelling.
    std::string hiveName;
    std::u16string subPath;  // below the hive; empty for the hive itself
};

// Parses "HKEY_LOCAL_MACHINE\A\B" (or HKLM, HKEY_CLASSES_ROOT, HKCR). False for another hive or an empty
// part.
bool ParseKeyPath(std::string_view text, KeyPath& path, std::string& error) {
    // Without a backslash this is npos, and the substr below then takes the whole text as the
    // hive.
    const std::size_t slash = text.find('\\');
    std::string hive(text.substr(0, slash));
    // Only the hive is put in upper case; the path below it keeps its spelling, so hklm\Soft gives
    // HKLM and Soft. The cast is needed because toupper is undefined for negative char values.
    for (char& ch : hive) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (hive == "HKEY_LOCAL_MACHINE" || hive == "HKLM") {
        path.hive = platform::HKEY_LOCAL_MACHINE;
        path.hiveName = "HKEY_LOCAL_MACHINE";
    } else if (hive == "HKEY_CLASSES_ROOT" || hive == "HKCR") {
        path.hive = platform::HKEY_CLASSES_ROOT;
        path.hiveName = "HKEY_CLASSES_ROOT";
    } else {
        error = "unknown hive \"" + hive + "\" (HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT)";
        return false;
    }
    // Cleared before the early return, so a bare hive leaves an empty path even in a reused
    // KeyPath.
    path.subPath.clear();
    if (slash == std::string_view::npos) return true;
    std::string_view rest = text.substr(slash + 1);
    if (rest.empty() || rest.front() == '\\' || rest.back() == '\\' ||
        rest.find("\\\\") != std::string_view::npos) {
        error = "empty key name in \"" + std::string(text) + "\"";
        return false;
    }
    auto converted = Wtf8ToUtf16(rest);
    if (!converted) {
        error = "key path is not UTF-8";
        return false;
    }
    path.subPath = *converted;
    return true;
}

// ---- values as text ----

std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char ch : Utf16ToWtf8(text)) {
        // Line breaks (possible only in names here) get escapes of their own, so that every line stays one
        // line.
        if (ch == '\n' || ch == '\r') {
            out += ch == '\n' ? "\\n" : "\\r";
            continue;
        }
        // TakeQuoted undoes this on import: C:\a"b is written as "C:\\a\"b".
        if (ch == '\\' || ch == '"') out += '\\';
        out += ch;
    }
    return out + "\"";
}

// The unnamed value is written as a bare @. A value really named @ is written in quotes, so the
// two stay distinct.
std::string NameText(const std::u16string& name) {
    return name.empty() ? "@" : Quote(name);
}

// prefixLength is how many characters already stand on the line, so that the first line wraps at
// the same width as the others. After "A"=hex: the count starts at 8 and grows by 3 for each byte
// with its comma; the 23rd byte brings it to 77 and the line breaks there. A continuation line
// starts at 2 and takes 25 bytes.
std::string HexList(const std::vector<BYTE>& data, std::size_t prefixLength) {
    std::string out;
    std::size_t column = prefixLength;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        out += byte;
        column += 2;
        // The last byte gets neither a comma nor a break, so the list cannot end in a continuation
        // backslash that would swallow the next line of the file.
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            if (column > 76) {  // continue on the next line, as the Windows tool wraps long lists
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// A REG_SZ that is one plain text with exactly one terminating zero (and no line breaks) can be written
// quoted.
std::optional<std::u16string> PlainText(const std::vector<BYTE>& data) {
    // No result means that ValueLine writes the bytes in hex instead, so data of odd length or
    // without a terminator is kept exactly.
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), data.size());
    if (text.back() != u'\0') return std::nullopt;
    // Drops one terminator only. With two, the first is still in the text, the loop below finds it
    // and the value goes out in hex.
    text.pop_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\0' || c == u'\r' || c == u'\n') return std::nullopt;
        // A high surrogate must be followed by a low one, and the pair is stepped over together:
        // D83D DE00 passes. A lone half sends the value to the hex form, where its bytes stand
        // unchanged.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return text;
}

// Picks the most readable form that loses nothing. A REG_SZ that is not plain text and a REG_DWORD
// that is not four bytes long fall through to hex(type):, which keeps both the type and the bytes.
std::string ValueLine(const platform::RegistryValue& value) {
    std::string line = NameText(value.name) + "=";
    if (value.type == platform::REG_SZ) {
        if (auto text = PlainText(value.data)) return line + Quote(*text);
    }
    if (value.type == platform::REG_DWORD && value.data.size() == 4) {
        std::uint32_t number = 0;
        // The value is stored lowest byte first, so it is put together from the last byte down: 2c
        // 01 00 00 gives 0000012c.
        for (int i = 3; i >= 0; --i) number = (number << 8) | value.data[i];
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        return line + text;
    }
    if (value.type == platform::REG_BINARY) {
        line += "hex:";
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
        line += prefix;
    }
    return line + HexList(value.data, line.size());
}

// Writes one key and its subtree; form .reg (sections) or list (indented).
bool WriteTree(std::ostream& out, HKEY parent, const std::u16string& subPath, const std::string& shownPath,
               bool regForm, std::string& error) {
    // Stays open while the subkeys are written, because they are opened relative to it. shownPath
    // serves only the output and the messages.
    RegistryKey key;
    const LONG rc = key.Open(parent, subPath, platform::KEY_READ);
    if (rc != platform::ERROR_SUCCESS) {
        error = "cannot open " + shownPath + ": " + platform::RegistryErrorText(rc);
        return false;
    }
    out << (regForm ? "[" + shownPath + "]\n" : shownPath + "\n");
    // Values must come before the subkeys: in the .reg form a value belongs to the last section
    // line above it.
    for (const auto& value : key.EnumValues()) out << (regForm ? "" : "    ") << ValueLine(value) << "\n";
    if (regForm) out << "\n";
    for (const auto& name : key.EnumSubKeys()) {
        // Such a name (possible only in a store written by other means) would break its section line.
        if (regForm && name.find_first_of(u"\r\n") != std::u16string::npos) {
            error = "cannot export the key " + shownPath + "\\" + Quote(name) +
                    ": its name holds a line break, which a .reg file cannot carry";
            return false;
        }
        if (!WriteTree(out, key.Get(), name, shownPath + "\\" + Utf16ToWtf8(name), regForm, error))
            return false;
    }
    return true;
}

// An empty path stands for both hives. A given path is parsed and rebuilt, so hklm\A is shown as
// HKEY_LOCAL_MACHINE\A. On failure, what was written before it remains in the stream.
bool WriteRoots(std::ostream& out, const std::string& path, bool regForm, std::string& error) {
    std::vector<std::string> roots;
    if (path.empty())
        roots = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};
    else
        roots = {path};
    for (const auto& root : roots) {
        KeyPath key;
        if (!ParseKeyPath(root, key, error)) return false;
        std::string shown = key.hiveName;
        if (!key.subPath.empty()) shown += "\\" + Utf16ToWtf8(key.subPath);
        if (!WriteTree(out, key.hive, key.subPath, shown, regForm, error)) return false;
    }
    return true;
}

// ---- import ----

enum class OpKind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };

// One change from the file, kept in file order. Value changes are applied through the key opened
// by the create operation before them, so the order must not be altered.
struct Op {
    OpKind kind;
    // The first physical line of the entry, used in the message when the change cannot be written.
    int line;
    KeyPath key;
    std::u16string name;
    // Type and data are filled in for kSetValue; the other kinds leave them as they are.
    DWORD type = platform::REG_NONE;
    std::vector<BYTE> data;
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The carriage return is cut here, which lets files with Windows line ends parse like others.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Reads a quoted text with \\ and \" escapes from the front of `text`; removes it from `text`.
bool TakeQuoted(std::string_view& text, std::u16string& value, std::string& error) {
    if (text.empty() || text.front() != '"') {
        error = "expected a quoted text";
        return false;
    }
    // Collects bytes and converts them together at the end, because one UTF-8 character can span
    // several bytes.
    std::string raw;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') {
            // A backslash as the last character yields zero here, which the test below refuses as
            // an unknown escape.
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next != '\\' && next != '"' && next != 'n' && next != 'r') {
                error = "unknown escape in quoted text (allowed: \\\\ \\\" \\n \\r)";
                return false;
            }
            ++i;
            raw += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            continue;
        }
        raw += text[i];
    }
    if (i >= text.size()) {
        error = "quoted text does not end";
        return false;
    }
    auto converted = Wtf8ToUtf16(raw);
    if (!converted) {
        error = "quoted text is not UTF-8";
        return false;
    }
    value = *converted;
    // i is the index of the closing quote. For "ab"=1 it is 3, four characters go and =1 remains
    // for the caller. On failure text stays as it was.
    text.remove_prefix(i + 1);
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>& data, std::string& error) {
    data.clear();
    text = Trim(text);
    // An empty list is valid and gives a value of zero length.
    if (text.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string_view item =
            Trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        // Accepts one or two hexadecimal digits. An empty item, as after a trailing comma, is an
        // error. With this check stoul cannot throw, and the result fits in a byte.
        if (item.empty() || item.size() > 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
            (item.size() == 2 && !std::isxdigit(static_cast<unsigned char>(item[1])))) {
            error = "bad byte \"" + std::string(item) + "\" in hex list";
            return false;
        }
        data.push_back(static_cast<BYTE>(std::stoul(std::string(item), nullptr, 16)));
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// The line must not be empty and must start with @ or a quote, which ParseFile checks before
// calling. The caller has already set the key and line of op; this fills in the rest.
bool ParseValueLine(std::string_view text, Op& op, std::string& error) {
    if (text.front() == '@') {
        op.name.clear();
        text.remove_prefix(1);
    } else if (!TakeQuoted(text, op.name, error)) {
        return false;
    }
    text = Trim(text);
    if (text.empty() || text.front() != '=') {
        error = "expected '=' after the value name";
        return false;
    }
    text = Trim(text.substr(1));
    // A bare minus deletes the value. A text that is just a minus is written "-" in quotes and
    // does not match here.
    if (text == "-") {
        op.kind = OpKind::kDeleteValue;
        return true;
    }
    op.kind = OpKind::kSetValue;
    if (!text.empty() && text.front() == '"') {
        std::u16string value;
        if (!TakeQuoted(text, value, error)) return false;
        if (!Trim(text).empty()) {
            error = "unexpected text after the quoted value";
            return false;
        }
        // Puts back the terminator that PlainText took off, so "A" is stored as two units, four
        // bytes.
        value.push_back(u'\0');
        op.type = platform::REG_SZ;
        op.data.resize(value.size() * sizeof(char16_t));
        std::memcpy(op.data.data(), value.data(), op.data.size());
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        std::string_view digits = text.substr(6);
        // At most eight digits keep the number within 32 bits and stoul from throwing.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            error = "dword needs 1 to 8 hexadecimal digits";
            return false;
        }
        const auto number = static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
        op.type = platform::REG_DWORD;
        // Lowest byte first, the order ValueLine reads: dword:12c becomes 2c 01 00 00.
        op.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                   static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        op.type = platform::REG_BINARY;
        return ParseHexBytes(text.substr(4), op.data, error);
    }
    if (text.substr(0, 4) == "hex(") {
        const std::size_t close = text.find("):");
        // For hex(2):41,00 the bracket is at 5, so one digit is taken from position 4 and the
        // bytes start at 7. Without a closing "):" the length is 0, and the test below reports the
        // error.
        std::string_view digits = text.substr(4, close == std::string_view::npos ? 0 : close - 4);
        if (close == std::string_view::npos || digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            error = "bad hex(type): prefix";
            return false;
        }
        op.type = static_cast<DWORD>(std::stoul(std::string(digits), nullptr, 16));
        return ParseHexBytes(text.substr(close + 2), op.data, error);
    }
    error = "unknown value form (expected \"text\", hex:, hex(n):, dword: or -)";
    return false;
}

// Only collects changes and stops at the first error; the store is not touched here.
// ParseValueLine and ParseKeyPath give the reason, and the line number is put in front of it.
bool ParseFile(std::string_view content, std::vector<Op>& ops, std::string& error) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    int lineNumber = 0;
    bool headerSeen = false;
    bool inKey = false;  // a [KEY] section is open (values may follow)
    KeyPath current;
    std::size_t pos = 0;
    while (pos < content.size()) {
        // One logical line: physical lines joined while they end with a backslash (long hex lists).
        std::string logical;
        // Taken before lines are joined, so a message about a wrapped value names the line where
        // it starts.
        const int startLine = lineNumber + 1;
        while (pos < content.size()) {
            const std::size_t end = content.find('\n', pos);
            std::string_view physical =
                content.substr(pos, end == std::string_view::npos ? content.npos : end - pos);
            pos = end == std::string_view::npos ? content.size() : end + 1;
            ++lineNumber;
            std::string_view trimmed = Trim(physical);
            const bool continues = !trimmed.empty() && trimmed.back() == '\\' && trimmed.front() != '[' &&
                                   trimmed.front() != ';';
            logical += continues ? trimmed.substr(0, trimmed.size() - 1) : trimmed;
            if (!continues) break;
        }
        const std::string where = "line " + std::to_string(startLine) + ": ";
        std::string_view line = Trim(logical);
        // Stands before the header test, so blank lines and comments may come above the header.
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            if (line != kRegFileHeader) {
                error = where + "the file must start with \"" + std::string(kRegFileHeader) + "\"";
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // Also stops a line that is a single [, for which the length line.size() - 2 below
            // would wrap around.
            if (line.back() != ']') {
                error = where + "key line must end with ']'";
                return false;
            }
            std::string_view inner = line.substr(1, line.size() - 2);
            const bool remove = !inner.empty() && inner.front() == '-';
            if (remove) inner.remove_prefix(1);
            Op op{
                remove ? OpKind::kDeleteKey : OpKind::kCreateKey, startLine, {}, {}, platform::REG_NONE, {}};
            std::string why;
            if (!ParseKeyPath(inner, op.key, why)) {
                error = where + why;
                return false;
            }
            // Without this, [-HKLM] would ask for the deletion of everything below the hive.
            if (remove && op.key.subPath.empty()) {
                error = where + "a whole hive cannot be deleted";
                return false;
            }
            // Copied before op is moved into the list, because the value lines that follow need
            // the key.
            current = op.key;
            // After a [-KEY] section values are refused until the next key line, so a value change
            // always has a create operation before it to supply the open key.
            inKey = !remove;
            ops.push_back(std::move(op));
            continue;
        }
        if (line.front() == '@' || line.front() == '"') {
            if (!inKey) {
                error = where + "value outside a key section";
                return false;
            }
            // Starts as a set; ParseValueLine changes the kind when the value is a minus.
            Op op{OpKind::kSetValue, startLine, current, {}, platform::REG_NONE, {}};
            std::string why;
            if (!ParseValueLine(line, op, why)) {
                error = where + why;
                return false;
            }
            ops.push_back(std::move(op));
            continue;
        }
        error = where + "not a key, a value or a comment";
        return false;
    }
    // Reached by a file that is empty or holds only blank lines and comments.
    if (!headerSeen) {
        error = "line 1: the file must start with \"" + std::string(kRegFileHeader) + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool ExportRegistry(std::ostream& out, const std::string& path, std::string& error) {
    // The same header that ParseFile demands, so that an export can be imported again.
    out << kRegFileHeader << "\n\n";
    return WriteRoots(out, path, true, error);
}

// For reading only: there is no header, and key lines have no brackets, so ImportRegFile does not
// accept the result.
bool ListRegistry(std::ostream& out, const std::string& path, std::string& error) {
    return WriteRoots(out, path, false, error);
}

bool ImportRegFile(std::string_view content, std::string& error) {
    std::string converted;
    // The two mark bytes are skipped and each following pair is joined low byte first: 41 00
    // becomes U+0041.
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
        static_cast<unsigned char>(content[1]) == 0xFE) {  // UTF-16LE, as the Windows tool writes it
        std::u16string wide((content.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(content[2 + 2 * i]) |
                                            (static_cast<unsigned char>(content[3 + 2 * i]) << 8));
        converted = Utf16ToWtf8(wide);
        // content now views converted, which is declared outside this block so that it outlives
        // the parsing.
        content = converted;
    }
    std::vector<Op> ops;
    // The whole file is parsed before the transaction begins, so a syntax error on the last line
    // leaves the store untouched.
    if (!ParseFile(content, ops, error)) return false;

    platform::RegistryTransaction transaction;
    if (transaction.Status() != platform::ERROR_SUCCESS) {
        error = "cannot write the store: " + platform::RegistryErrorText(transaction.Status());
        return false;
    }
    // Carries the open key from one change to the next: a create operation sets it, and the value
    // changes after it write through it.
    RegistryKey key;
    for (const Op& op : ops) {
        LONG rc = platform::ERROR_SUCCESS;
        switch (op.kind) {
            case OpKind::kCreateKey:
                rc = key.Create(op.key.hive, op.key.subPath);
                break;
            case OpKind::kDeleteKey:
                // The open key may lie in the tree about to be deleted. Nothing uses it until the
                // next create operation, as ParseFile refuses values after a deletion.
                key.Close();
                rc = platform::RegDeleteTree(op.key.hive, op.key.subPath.c_str());
                // A key that is already gone counts as deleted, so the same file can be imported
                // twice. Deleting a value below follows the same rule.
                if (rc == platform::ERROR_FILE_NOT_FOUND) rc = platform::ERROR_SUCCESS;
                break;
            case OpKind::kSetValue:
                rc = platform::RegSetValueEx(key.Get(), op.name.c_str(), 0, op.type, op.data.data(),
                                             static_cast<DWORD>(op.data.size()));
                break;
            case OpKind::kDeleteValue:
                rc = key.DeleteValue(op.name);
                if (rc == platform::ERROR_FILE_NOT_FOUND) rc = platform::ERROR_SUCCESS;
                break;
        }
        if (rc != platform::ERROR_SUCCESS) {
            error = "line " + std::to_string(op.line) + ": the change could not be written (" +
                    platform::RegistryErrorText(rc) + "); nothing was imported";
            // Returns without Commit, as the failure message promises that no change of the file
            // is kept.
            return false;
        }
    }
    const LONG rc = transaction.Commit();
    if (rc != platform::ERROR_SUCCESS) {
        error = "the changes could not be committed (" + platform::RegistryErrorText(rc) + "); nothing was imported";
        return false;
    }
    return true;
}

bool ReadImportFile(const std::string& path, std::string& content, std::string& error) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "<stdin>" : path;
    // O_NONBLOCK keeps open from waiting for a writer when the path is a named pipe, which the
    // file type test below then refuses. O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    // The caller builds the reason before this runs, so close cannot disturb the errno it was
    // taken from. Standard input is left open, as it was not opened here.
    auto fail = [&](const std::string& why) {
        if (!standardInput) ::close(fd);
        error = "cannot read " + name + ": " + why;
        return false;
    };
    // Standard input may be a pipe or a terminal, so the type and size tests apply to named files
    // only.
    if (!standardInput) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
        if (S_ISDIR(st.st_mode)) return fail("it is a directory");
        if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
        // Refuses a large file before reading any of it. The shift by 20 turns bytes into MiB for
        // the message.
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxImportBytes)
            return fail("larger than " + std::to_string(kMaxImportBytes >> 20) + " MiB");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    content.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived; this is no error, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        // Needed besides the size test above, because standard input has no size to ask for and a
        // file can grow while it is read. Testing before the append keeps content within the
        // limit.
        if (content.size() + static_cast<std::size_t>(n) > kMaxImportBytes)
            return fail("larger than " + std::to_string(kMaxImportBytes >> 20) + " MiB");
        content.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standardInput) ::close(fd);
    return true;
}

}  // namespace regtool
