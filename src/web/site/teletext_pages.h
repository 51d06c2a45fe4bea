// The two public pages of the browser's teletext and terminal: the viewer at /teletext (the
// canvas renderer with its controls) and the web terminal at /term, and the emulator files the
// terminal page loads from the board itself. Pure builders; main thread only.
#pragma once
#include <string>

struct HttpConnection;

// The canvas renderer, fixed at start; the viewer and the page editor both carry it unchanged.
extern const std::string TeletextCanvasScript;

std::string BuildTeletextViewerPage();
std::string BuildWebTerminalPage();
// /emulator/NAME: the terminal emulator's script, style sheet, fit add-on and licences, cached
// like the mosaic font; the 404 page for any other name.
void ServeEmulatorFile(HttpConnection& http, const std::string& name);
