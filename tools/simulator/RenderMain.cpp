// trw-render: draws a file of printer bytes as the simulated printer prints it, one PNG picture per cut.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/simulator/ReceiptRenderer.h"

namespace {

/// The usage text: on standard output with status 0 when asked for (--help), else on standard error with 1.
int Usage(bool asked = false) {
    std::fputs(
        "usage: trw-render [--model 0|1] [--paper 0..9] [--out DIR] [--name PREFIX] FILE\n"
        "  Draws the printer bytes in FILE ('-': standard input) as a printer of the model with the paper\n"
        "  setting prints them (default: model 0, paper 5) into DIR/PREFIX-001.png, one picture per cut\n"
        "  (default: the current folder, prefix 'receipt'). Bytes that form no command are drawn as grey\n"
        "  boxes and listed; the exit code is 0 when there were none, 3 when there were, 1 on an error.\n",
        asked ? stdout : stderr);
    return asked ? 0 : 1;
}

// Accepts the text only when strtol uses all of it and the value lies in low..high, both included.
// An empty text fails because end stays at text, and "7x" fails because end stops at the x. A
// number too big for long is clamped by strtol and then fails the range check. On failure out
// keeps its old value.
bool ParseNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace

// Reads the whole input before drawing anything, then lets the renderer hand each finished picture
// to the sink.
int main(int argc, char** argv) {
    int model = 0;
    int paper = 5;
    std::string out = ".";
    std::string prefix = "receipt";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that stands last without its value matches no branch below and, as it starts
        // with a dash, ends in the usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            return Usage(true);
        }
        if (arg == "--model" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 1, model)) {
                return Usage();
            }
        } else if (arg == "--paper" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 9, paper)) {
                return Usage();
            }
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--name" && hasValue) {
            prefix = argv[++i];
            // The prefix becomes part of a file name inside the output folder, so it may not name
            // a folder itself.
            if (prefix.empty() || prefix.find('/') != std::string::npos) {
                return Usage();
            }
        } else if (file.empty() && (arg == "-" || arg.rfind("-", 0) != 0)) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) {
        return Usage();
    }
    std::vector<std::uint8_t> bytes;
    if (file == "-") {
        // The stream buffer iterators pass every byte on, where formatted reading would skip
        // whitespace such as 0A.
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "trw-render: cannot read %s\n", file.c_str());
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    sim::CReceiptRenderer renderer(sim::GeometryForEntry(model, paper));
    if (!renderer.Ok()) {
        std::fprintf(stderr, "trw-render: %s\n", renderer.Error().c_str());
        return 1;
    }
    int number = 0;
    bool failed = false;
    // The sink must be set before Feed, or finished pictures would wait in the renderer for
    // TakePictures.
    renderer.SetPictureSink([&](const sim::PaperPicture& picture) {
        // The number rises before the write, so a picture that cannot be written still uses one
        // up.
        const std::string path = sim::WriteNumberedPng(picture, out, prefix, ++number);
        if (path.empty()) {
            std::fprintf(stderr, "trw-render: cannot write a picture into %s\n", out.c_str());
            failed = true;
        } else {
            std::printf("%s (%dx%d%s)\n", path.c_str(), picture.width, picture.height, picture.cut ? ", cut" : "");
        }
    });
    renderer.Feed(bytes);
    // Finish has to come before Faults and UnknownByteCount are read, because it may still draw an
    // unfinished command as unknown bytes.
    renderer.Finish();
    for (const std::string& fault : renderer.Faults()) {
        std::fprintf(stderr, "trw-render: %s\n", fault.c_str());
    }
    // A failed write outranks unknown bytes: the status is then 1, not 3.
    if (failed) {
        return 1;
    }
    if (number == 0) {
        std::puts("(nothing printed)");
    }
    return renderer.UnknownByteCount() > 0 ? 3 : 0;
}
