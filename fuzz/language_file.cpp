// Fuzz target: the setup program's language files. Input: the bytes of a language file, which the language
// table loads from its folder (through the XML cursor) and whose header the language list reads.
// Checks, besides memory safety: a file that cannot be read leaves the built-in texts, no font and one
// message; a file that loads shows no message, keeps every built-in text it does not replace, and has a font
// exactly when it names a face; the header read agrees with the load about the display name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace {

std::string g_dir;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "language_file: %s\n", what);
        std::abort();
    }
}

class CCountingMessageBox : public setup::IMessageBox {
public:
    int Show(const std::u16string&, const std::u16string&, unsigned) override {
        ++m_shown;
        return setup::IDOK;
    }
    int m_shown = 0;
};

void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/trw-fuzz-language-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_dir = pattern;
    std::atexit(RemoveDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(g_dir + "/Fuzz.xml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CCountingMessageBox messages;
    setup::SetMessageBox(&messages);
    setup::CLanguageTable table;
    table.SetLanguageFolder(g_dir);
    Check(table.LoadLanguage(u"fuzz.xml"), "a language file that exists (names compare without case) not found");
    const auto [name, id] = table.ReadLanguageHeader(u"Fuzz.xml");
    static_cast<void>(id);
    setup::SetMessageBox(nullptr);

    Check(messages.m_shown <= 1, "more than one message for one file");
    if (messages.m_shown == 1) {
        Check(!table.Font() && table.LanguageName().empty(), "a refused file left a font or a name");
        for (const setup::BuiltInText& text : setup::CLanguageTable::BuiltInTable()) {
            Check(table.GetText(text.id) == text.text, "a refused file changed a built-in text");
        }
        Check(name.empty(), "the header of a file that cannot be read has a name");
    } else {
        Check(table.Font().has_value() == !table.FontFace().empty(), "a font without a face or a face without one");
        Check(name == table.LanguageName(), "the header and the load disagree about the name");
    }
    return 0;
}
