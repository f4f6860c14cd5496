// Text normalisation of printed texts.
#include "service_object/model/TextNormalization.h"

#include <cstddef>

namespace svc {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f';
}

/// True when [begin, end) ends with a line feed and is otherwise white space.
bool IsBlankLine(std::u16string_view text, std::size_t begin, std::size_t end) {
    if (end == begin || text[end - 1] != u'\n') {
        return false;
    }
    for (std::size_t i = begin; i < end; ++i) {
        if (!IsBlank(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string NormalizeText(std::u16string_view text) {
    if (text.size() < 2) {
        return std::u16string(text);
    }
    // Carriage returns out, then each run of three line feeds becomes one.
    std::u16string work;
    work.reserve(text.size());
    std::size_t feeds = 0;  // line feeds at the end of work since the last other character
    for (const char16_t c : text) {
        if (c == u'\r') {
            continue;
        }
        if (c != u'\n') {
            feeds = 0;
            work.push_back(c);
            continue;
        }
        work.push_back(c);
        if (++feeds == 3) {
            work.pop_back();
            work.pop_back();
            feeds = 0;  // the kept feed starts no new run: the replacement does not overlap
        }
    }

    // Lines end with their line feed; a last piece without one is a line too.
    const std::u16string_view view(work);
    std::size_t begin = 0;
    while (begin < view.size()) {
        const std::size_t feed = view.find(u'\n', begin);
        const std::size_t end = feed == std::u16string_view::npos ? view.size() : feed + 1;
        if (!IsBlankLine(view, begin, end)) {
            break;
        }
        begin = end;
    }
    std::size_t end = view.size();
    while (end > begin) {
        // The line that ends at end starts after the line feed before its own last character.
        std::size_t start = begin;
        if (end - 1 > begin) {
            const std::size_t previous = view.rfind(u'\n', end - 2);
            if (previous != std::u16string_view::npos && previous >= begin) {
                start = previous + 1;
            }
        }
        if (!IsBlankLine(view, start, end)) {
            break;
        }
        end = start;
    }
    return std::u16string(view.substr(begin, end - begin));
}

}  // namespace svc
