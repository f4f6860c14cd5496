// The setup program's texts by id: the built-in English table, language files over it, relabelling dialogs.
#include "shell/LanguageTable.h"

#include <system_error>

#include "platform/Text.h"
#include "shell/MessageBox.h"
#include "shell/XML.h"

namespace setup {
namespace {

// Keeps one map of texts by id, which starts empty, is filled from the English list below and is
// then overlaid by at most one language file. LoadLanguage drives this: it resets the map, finds
// the file through LanguagePath and writes the file's entries over the English ones, so an id the
// file leaves out keeps its English text. ApplyToDialog pushes texts and font into a dialog, so
// LoadLanguage has to run first. WriteTemplate writes the same list out in the order given here.
// Ids must stay unique: for a duplicate the map would keep the last entry, BuiltInEnglish the
// first.
const std::vector<BuiltInText> kBuiltIn = {
    {10000, u"Tarnwick Printers OPOS Setup"},
    {10002, u"Exit"},
    {10003, u"Update"},
    {11000, u"Printer properties"},
    {11001, u"Device Name:"},
    {11002, u"LDN:"},
    {11003, u"Port Name:"},
    {11004, u"Baud rate:"},
    {11005, u"Paper Size:"},
    {11006, u"Priority:"},
    {11007, u"Model:"},
    {11008, u"New"},
    {11009, u"Remove"},
    {11010, u"Save"},
    {11011, u"Test"},
    {11012, u"Rename"},
    {11013, u"Properties"},
    {11014, u"LDN"},
    {11015, u"Port Setting"},
    {11016, u"Port Type:"},
    {11017, u"IP Address:"},
    {11018, u"IP Port:"},
    {11019, u"Advance:"},
    {11020, u"Flow Control:"},
    {11021, u"Use Virtual:"},
    {12000, u"Cash Drawer properties"},
    {12001, u"Device Name:"},
    {12002, u"LDN:"},
    {12003, u"Pulse ON time:"},
    {12004, u"Pin Low Meaning:"},
    {12005, u"New"},
    {12006, u"Remove"},
    {12007, u"<1 time <200 ms"},
    {12008, u"Save"},
    {12009, u"Open Drawer"},
    {12010, u"Rename"},
    {12011, u"Properties"},
    {12012, u"LDN"},
    {12013, u"To Printer:"},
    {13000, u"Input new LDN"},
    {13001, u"Device Name:"},
    {13002, u"LDN Name:"},
    {13003, u"OK"},
    {13004, u"Cancel"},
    {14000, u"CashDrawer"},
    {14001, u"New"},
    {14002, u"Remove"},
    {14003, u"Copy"},
    {14004, u"Properties"},
    {14005, u"Test"},
    {14100, u"Name"},
    {14101, u"Pulse Time"},
    {14102, u"Pin Low Meaning"},
    {14103, u"Attached To Printer"},
    {15000, u"Printers"},
    {15001, u"New"},
    {15002, u"Remove"},
    {15003, u"Copy"},
    {15004, u"Properties"},
    {15005, u"Test"},
    {15100, u"Name"},
    {15101, u"Port"},
    {15102, u"Baudrate"},
    {15103, u"Paper Size"},
    {15104, u"Priority"},
    {15105, u"Model"},
    {16000, u"New Name"},
    {16001, u"Old Name"},
    {16002, u"New Name"},
    {17000, u"Ethernet Advance Setting"},
    {17001, u"IP Properties"},
    {17002, u"IP Address:"},
    {17003, u"Subnet Mask:"},
    {17004, u"Gateway:"},
    {17005, u"DHCP"},
    {17006, u"Search"},
    {17007, u"Update"},
    {17008, u"Port:"},
    {17100, u"MAC Address"},
    {17101, u"IP Address"},
    {1, u"OK"},
    {2, u"Cancel"},
    {20001, u"Error executing test!"},
    {20002, u"Success!"},
    {20003, u"Information"},
    {21000, u"The Port {%1} has been occupied by others printer."},
    {21001, u"Do you still want to save setting?"},
    {21002, u"[Yes]: Save it. "},
    {21003, u"[No]: Back to Settings dialog."},
    // The program's own texts (shell/TextIds.h).
    {30001, u"GUI Language:"},
    {30002, u"&About Me..."},
    {30003, u"Settings will not be kept: %1 cannot be written."},
    {30004, u"the configuration store (%1)"},
    {30005, u"the language folder (%1)"},
    {30006, u"%1 and %2"},
    {30007, u"Invalid argument: no language is chosen."},
    {30100, u"Serial"},
    {30101, u"Parallel"},
    {30102, u"USB"},
    {30103, u"Ethernet"},
    {30110, u"High Speed"},
    {30111, u"High Quality"},
    {30112, u"Speed"},
    {30113, u"Quality"},
    {30120, u"None"},
    {30121, u"RTS/CTS"},
    {30122, u"DTR/DSR"},
    {30130, u"Open"},
    {30131, u"Close"},
    {30140, u"Please enter a name."},
    {30141, u"A name must not contain a backslash (\\)."},
    {30142, u"A name must not contain control characters such as tabs or line breaks."},
    {30143, u"A name must not begin or end with a blank."},
    {30144, u"Please enter a port number between 1 and 65535."},
    {30145, u"Please enter an integer."},
    {30146, u"Please enter an integer between %1 and %2."},
    {30147, u"Question"},
    {30148, u"A serial port cannot be set to %1 baud. Please choose one of: %2."},
    {30149, u"The alias \"%1\" is already in the list."},
    {30150, u"Please enter a port number from 0 to 65535."},
    {30200, u"No board answered the search. Check that the printer is switched on and on this network, "
            u"or type its IP address."},
    {30201, u"%1 board(s) found."},
    {30202, u"Searching for boards..."},
    {30203, u"Waiting for the board to restart: %1 s"},
    {30204, u"Stop"},
    {30205, u"Stopped."},
};

// The marker is %s, not %1, so LoadLanguage fills it by hand instead of through FormatText. The
// text has no id, so a language file cannot replace it.
constexpr const char16_t* kFileErrorFormat =
    u"Your language file(%s) have errors, please check it!\n\rThe default language will be used.";

// Callers join the name to a folder, where a separator or ".." would lead out of it. The backslash
// is refused too, although POSIX allows it in a name, and so is NUL, because system calls would
// end the path there.
bool IsPlainFileName(const std::u16string& name) {
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos &&
           name.find(u'\\') == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

}  // namespace

// Leaves the map empty: until LoadLanguage or BuiltInTexts(nullptr) runs, GetText finds nothing,
// while TextOr already answers in English.
CLanguageTable::CLanguageTable() = default;

const std::vector<BuiltInText>& CLanguageTable::BuiltInTable() {
    return kBuiltIn;
}

// Searches the constant list and not the map, so the answer is the same whatever file is loaded.
std::u16string CLanguageTable::BuiltInEnglish(int id) {
    for (const BuiltInText& entry : kBuiltIn) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}

std::u16string CLanguageTable::TextOr(int id) const {
    std::u16string text = GetText(id);
    return text.empty() ? BuiltInEnglish(id) : text;
}

// Builds a new string from left to right. With inserts {"A"}, "%1 and %2" gives "A and %2",
// because the second marker has no insert.
std::u16string FormatText(std::u16string text, const std::vector<std::u16string>& inserts) {
    // One pass, so that an insert holding "%2" is not replaced again.
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A marker is one digit from 1 to 9, so "%10" is insert 1 followed by "0". A "%" at the
        // very end is copied as it stands.
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - u'1');
            if (n < inserts.size()) {
                out += inserts[n];
                // Skips the digit; the loop's own increment then passes the "%".
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Uses find and not operator[], which would add an empty entry for each unknown id and could not
// be used in a const method.
std::u16string CLanguageTable::GetText(int id) const {
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::u16string() : it->second;
}

std::optional<std::filesystem::path> CLanguageTable::LanguagePath(const std::u16string& fileName) const {
    if (!IsPlainFileName(fileName)) {
        return std::nullopt;
    }
    // With an error code the filesystem calls do not throw: a missing or unreadable folder ends
    // the search and gives nullopt.
    std::error_code error;
    const std::filesystem::path exact = m_folder / platform::Utf16ToUtf8(fileName);
    if (std::filesystem::exists(exact, error)) {
        return exact;
    }
    // The first name in name order that matches without case, so that the choice does not depend on the
    // order of the folder listing.
    std::optional<std::filesystem::path> found;
    for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names compare by their bytes, so capitals come first: asked for "De.xml" in a folder
        // with "de.xml" and "DE.xml", the search settles on "DE.xml", whichever is listed first.
        if (platform::EqualsNoCase(platform::Utf8ToUtf16(name), fileName) &&
            (!found || name < found->filename().string())) {
            found = it->path();
        }
    }
    return found;
}

// Clears everything a language file can set before refilling the English texts, so that no text,
// name or font of the previous language survives into the next.
void CLanguageTable::ResetToBuiltIn() {
    m_texts.clear();
    m_currentFile.clear();
    m_languageName.clear();
    m_note.clear();
    m_fontFace.clear();
    m_fontSize = 0;
    m_font.reset();
    BuiltInTexts(nullptr);
}

bool CLanguageTable::LoadLanguage(const std::u16string& fileName) {
    // The comparison is exact, so the same file asked for in other letter case is read again. Both
    // names are empty before any file is loaded; the English texts are then put in, as the
    // constructor did not do it.
    if (fileName == m_currentFile) {
        if (fileName.empty()) {
            BuiltInTexts(nullptr);
        }
        return true;
    }
    ResetToBuiltIn();
    // Set before the file is opened, so a file with errors still counts as the current one: asking
    // for it again returns true without a second message box.
    m_currentFile = fileName;
    const std::optional<std::filesystem::path> path = LanguagePath(fileName);
    if (!path) {
        // Forgetting the name makes the next call look for the file again. An empty name also ends
        // here when a file was loaded before, so going back to English returns false with the
        // built-in texts in force.
        m_currentFile.clear();
        return false;
    }

    CXML document;
    if (!document.OpenDocument(*path, u"Language", false)) {
        std::u16string message = kFileErrorFormat;
        message.replace(message.find(u"%s"), 2, platform::Utf8ToUtf16(path->string()));
        ShowMessage(message, MB_OK);
        return true;
    }
    m_languageName = document.GetAttribute(u"Name");
    m_note = document.GetAttribute(u"Note");
    // A file without a "Font" element sets no font (the root's own "Name" is the display name, not a face).
    if (document.FindChild(u"Font")) {
        m_fontFace = document.GetAttribute(u"Name");
        m_fontSize = static_cast<int>(platform::TextToLong(document.GetAttribute(u"Size")));
        // Back to the root element, whose "Str" children are read next.
        document.Up();
    }
    bool onStr = document.FindChild(u"Str");
    while (onStr) {
        const int id = static_cast<int>(platform::TextToLong(document.GetAttribute(u"ID")));
        std::u16string text = document.GetAttribute(u"Foreign");
        // An entry not yet translated falls back to the English text in the file itself, so a
        // template straight from WriteTemplate loads as English. If both are empty, an empty text
        // replaces the built-in one and only TextOr still finds the English.
        if (text.empty()) {
            text = document.GetAttribute(u"Eng");
        }
        m_texts[id] = std::move(text);
        onStr = document.NextSibling(u"Str");
    }
    // A size without a face sets no font, so ApplyToDialog leaves the dialog's fonts alone.
    if (!m_fontFace.empty()) {
        m_font = LanguageFont{m_fontFace, m_fontSize};
    }
    return true;
}

bool CLanguageTable::WriteTemplate(const std::u16string& fileName) {
    const std::filesystem::path& folder = TemplateFolder();
    if (folder.empty() || !IsPlainFileName(fileName)) {
        return false;
    }
    std::error_code error;
    // The error is not looked at here: if the folder could not be made, saving into it fails and
    // gives the result.
    std::filesystem::create_directories(folder, error);
    CXML document;
    document.NewDocument(u"Language");
    document.SetAttribute(u"id", u"x0409");
    document.AddTextElement(u"Name", u"Default");
    document.AddTextElement(u"Note", u"");
    document.AddElement(u"Font", true);
    document.SetAttribute(u"Name", u"MS Sans Serif");
    document.SetAttribute(u"Size", platform::LongToText(8));
    document.Up();
    BuiltInTexts(&document);
    return document.SaveDocument(folder / platform::Utf16ToUtf8(fileName));
}

// One loop serves both uses, so the template lists exactly the texts the program falls back on.
// Entries already in the map are overwritten, which is why LoadLanguage calls this before it reads
// the file.
void CLanguageTable::BuiltInTexts(CXML* document) {
    for (const BuiltInText& entry : kBuiltIn) {
        if (document == nullptr) {
            m_texts[entry.id] = entry.text;
            continue;
        }
        // Each element is entered to set its attributes and left again with Up, so that the next
        // "Str" becomes its sibling and not its child.
        document->AddElement(u"Str", true);
        document->SetAttribute(u"ID", platform::LongToText(entry.id));
        document->SetAttribute(u"Eng", entry.text);
        document->SetAttribute(u"Foreign", u"");
        document->Up();
    }
}

void CLanguageTable::ApplyToDialog(ILabelledDialog& dialog) const {
    if (m_font) {
        dialog.SetDialogFont(*m_font);
    }
    // Only labels and buttons update this, so an edit or list box at the end of the z-order has no
    // say in the caption.
    int lastId = 0;
    const std::vector<ILabelledDialog::Control> controls = dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        using Kind = ILabelledDialog::Kind;
        switch (controls[i].kind) {
            case Kind::kStatic:
            case Kind::kButton: {
                if (m_font) {
                    dialog.SetControlFont(i, *m_font);
                }
                if (controls[i].id > 0) {
                    lastId = controls[i].id;
                }
                // Looked up for ids below 1 too: a text for -1 labels every control without an id.
                if (std::u16string text = GetText(controls[i].id); !text.empty()) {
                    dialog.SetControlText(i, text);
                }
                break;
            }
            case Kind::kListBox:
            case Kind::kComboBox:
            case Kind::kEdit:
                if (m_font) {
                    dialog.SetControlFont(i, *m_font);
                }
                break;
            case Kind::kOther:
                break;
        }
    }
    // Integer division drops the last three digits: a last id of 11021 gives 11000, "Printer
    // properties". A last id of 2 gives 0, for which there is no built-in text, and without a text
    // the caption stays as it was.
    if (std::u16string caption = GetText(lastId / 1000 * 1000); !caption.empty()) {
        dialog.SetCaption(caption);
    }
    dialog.Relabelled();
}

// Reads into a document of its own, so the loaded language stays in force, and shows no message
// box when the file has errors.
std::pair<std::u16string, std::uint32_t> CLanguageTable::ReadLanguageHeader(
    const std::u16string& fileName) const {
    const std::optional<std::filesystem::path> path = LanguagePath(fileName);
    CXML document;
    if (!path || !document.OpenDocument(*path, u"Language", false)) {
        return {};
    }
    return {document.GetAttribute(u"Name"), ParseLanguageId(document.GetAttribute(u"id"))};
}

std::uint32_t CLanguageTable::ParseLanguageId(std::u16string_view text) {
    // Only a small "x" selects hexadecimal. It may stand anywhere, so "x0409" and "0x0409" both
    // give 1033.
    if (text.find(u'x') == std::u16string_view::npos) {
        return static_cast<std::uint32_t>(platform::TextToLong(text));
    }
    std::u16string digits;
    for (char16_t c : text) {
        if (c != u'x' && c != u'X') {
            digits += c;
        }
    }
    // Eight hexadecimal digits fill 32 bits; more could overflow the value, so they give 0, as
    // does any character that is not a hexadecimal digit.
    if (digits.size() > 8) {
        return 0;
    }
    std::uint32_t value = 0;
    for (char16_t c : digits) {
        int digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return 0;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

CLanguageTable& LanguageTable() {
    static CLanguageTable table;
    return table;
}

}  // namespace setup
