// Names that the installer types for device entries and aliases.
#include "editors/EntryName.h"

namespace editors {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u3000'; }

}  // namespace

std::optional<std::u16string> EntryNameProblem(const std::u16string& name) {
    if (name.empty()) return u"Please enter a name.";
    if (name.find(u'\\') != std::u16string::npos) return u"A name must not contain a backslash (\\).";
    for (char16_t c : name)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return u"A name must not contain control characters such as tabs or line breaks.";
    if (IsBlank(name.front()) || IsBlank(name.back())) return u"A name must not begin or end with a blank.";
    return std::nullopt;
}

int ModelFromText(const std::u16string& text) {
    std::u16string upper = text;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (upper == u"KT5500") return 0;
    if (upper == u"VX6300TH") return 1;
    return -1;
}

}  // namespace editors
