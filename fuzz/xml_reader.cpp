// Fuzz target: the XML reader. Input: one byte choosing how the rest is read (UTF-8 text, UTF-16LE text, or a
// file with its own encoding declaration), then the document. Checks, besides memory safety: a document that
// parses has a root, one that does not has a reason, and no external entity is ever loaded (the file
// kEntityFile holds a marker that must never show up in a parsed document; the corpus points at it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Text.h"
#include "platform/Xml.h"

namespace {

std::string g_dir;
constexpr const char* kEntityFile = "/tmp/trw-fuzz-xml-entity.txt";
constexpr const char16_t* kMarker = u"EXTERNAL-ENTITY-WAS-READ";

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "xml_reader: %s\n", what);
        std::abort();
    }
}

// Walks the tree as a reader of it would; the depth is bounded by the input.
std::size_t Walk(const platform::XmlElement& element) {
    Check(element.text.find(kMarker) == std::u16string::npos, "an external entity was loaded");
    std::size_t count = 1 + element.name.size() + element.text.size();
    for (const auto& [name, value] : element.attributes) {
        Check(value.find(kMarker) == std::u16string::npos, "an external entity was loaded");
        count += name.size() + value.size();
    }
    for (const auto& child : element.children) count += Walk(child);
    return count;
}

void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/trw-fuzz-xml-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_dir = pattern;
    std::atexit(RemoveDirectory);
    std::ofstream(kEntityFile) << platform::Utf16ToUtf8(kMarker);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    auto document = platform::CreateXmlDocument();
    bool parsed = false;
    if (mode == 0) {
        parsed = document->Parse(platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    } else if (mode == 1) {
        std::u16string text(size / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
        parsed = document->Parse(text);
    } else {
        const std::filesystem::path path = g_dir + "/input.xml";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                    static_cast<std::streamsize>(size));
        parsed = document->Load(path);
    }
    if (parsed) {
        Check(document->Root() != nullptr, "a parsed document has no root");
        Walk(*document->Root());
    } else {
        Check(!document->Error().empty(), "a refused document gave no reason");
    }
    return 0;
}
