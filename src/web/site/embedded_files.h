// The files the build puts into the server (cmake/embed_file.cmake): the teletext pages'
// browser scripts, and the web terminal's emulator with its licence texts. Each array ends in a
// zero byte after its Size bytes.
#pragma once
#include <cstddef>
#include <string>

extern const unsigned char kTeletextCanvasJs[], kTeletextBlocksJs[], kTeletextViewerJs[],
    kPageEditorJs[];
extern const size_t kTeletextCanvasJsSize, kTeletextBlocksJsSize, kTeletextViewerJsSize,
    kPageEditorJsSize;
extern const unsigned char kXtermJs[], kXtermCss[], kXtermLicence[], kXtermFitJs[],
    kXtermFitLicence[];
extern const size_t kXtermJsSize, kXtermCssSize, kXtermLicenceSize, kXtermFitJsSize,
    kXtermFitLicenceSize;

inline std::string EmbeddedText(const unsigned char* bytes, size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}
