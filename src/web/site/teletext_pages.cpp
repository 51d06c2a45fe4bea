// The viewer and terminal pages, and the emulator files served from the board: a board must
// work without any other host, so the browser never fetches the emulator from elsewhere.
#include "web/site/teletext_pages.h"

#include "core/settings.h"
#include "web/routes.h"
#include "web/site/embedded_files.h"
#include "web/site_page.h"
#include "web/web_server.h"

// The renderer and the store of cells it draws from, one script.
const std::string TeletextCanvasScript = EmbeddedText(kTeletextCanvasJs, kTeletextCanvasJsSize) +
                                         EmbeddedText(kTeletextBlocksJs, kTeletextBlocksJsSize);

namespace {

// Ends inside an open script element on purpose: BuildTeletextViewerPage puts the canvas renderer
// and the viewer script straight after it and then closes the element, so the variables declared
// here share one script with both. Text added after the last declaration must be JavaScript, not
// HTML. {{START}} stands inside a quoted string and is filled by FillTemplate with the configured
// start page.
const char* const TeletextViewerPage = R"HTML(<main style="text-align:center">
<style>
#tt{width:min(96vw,720px);image-rendering:pixelated;background:#000;border:1px solid #333}
#fast{margin:8px 0}
main button{font:15px monospace;padding:6px 14px;border:0;margin:2px;color:#fff;cursor:pointer}
#prev,#next,#reveal,#hold,#smaller,#bigger{background:#333}
#num{font:20px monospace;width:3.2em}
</style>
<canvas id="tt" width="480" height="500"></canvas>
<div id="fast"><button data-i="0" style="background:#c00">red</button><button data-i="1" style="background:#0a0">green</button><button data-i="2" style="background:#cc0;color:#000">yellow</button><button data-i="3" style="background:#0cc;color:#000">cyan</button></div>
<div>Page <input id="num" size="3" maxlength="3"> <button id="prev">&lt; sub</button><button id="next">sub &gt;</button><button id="reveal">Reveal</button><button id="hold">Hold</button><button id="smaller" title="Smaller" aria-label="Smaller page">A&minus;</button><button id="bigger" title="Bigger" aria-label="Bigger page">A+</button> <a id="edit" target="_blank" rel="noopener">edit.tf</a> <a id="tti">.tti</a></div>
<p style="color:#888">Type a page number, or use the coloured Fastext buttons (or the R G Y C keys). A+ and A&minus; change the size (or the + and &minus; keys). <span id="info"></span></p>
</main>
<script>
var page = '{{START}}', subpage = 0, data = null, reveal = false, hold = false, flashOn = true,
    timer = null;
)HTML";

// A whole document of its own, without the site's head and foot, so that the terminal can take the
// full window. The order in the script matters: the fit add-on sizes the terminal before the
// WebSocket is opened, because the columns and rows go into its address. Afterwards the kind of
// frame tells input from control: keystrokes are sent as binary UTF-8, a new size as a text frame
// such as "resize:100,30", so typed text can't be taken for a resize.
const char* const WebTerminalPage = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>{{NAME}}: log on</title>
<link rel="stylesheet" href="/emulator/xterm.css">
<script src="/emulator/xterm.js"></script>
<script src="/emulator/addon-fit.js"></script>
<style>
@font-face{font-family:"Orvik Mosaic";src:url(/font/orvik-mosaic.ttf) format("truetype")}
html,body{margin:0;padding:0;background:#000}
#t{width:100vw;height:100vh;margin:0}
</style></head>
<body><div id="t"></div>
<script>
var term = new Terminal({
  fontFamily: "'Cascadia Mono', 'DejaVu Sans Mono', 'Orvik Mosaic', monospace",
  fontSize: 16,
  cursorBlink: true,
  theme: {
    background: '#000000', foreground: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff'
  }
});
var fit = new FitAddon.FitAddon();
term.loadAddon(fit);
term.open(document.getElementById('t'));
fit.fit();
var ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host +
                       '/ws?cols=' + term.cols + '&rows=' + term.rows);
ws.binaryType = 'arraybuffer';
ws.onmessage = function (e) {
  term.write(typeof e.data === 'string' ? e.data : new Uint8Array(e.data));
};
var utf8 = new TextEncoder();
term.onData(function (d) {
  if (ws.readyState === WebSocket.OPEN) ws.send(utf8.encode(d));
});
window.addEventListener('resize', function () {
  fit.fit();
  if (ws.readyState === WebSocket.OPEN) ws.send('resize:' + term.cols + ',' + term.rows);
});
ws.onclose = function () {
  term.write('\r\n\x1b[1;31m[the connection has closed: reload the page to call again]\x1b[0m\r\n');
};
term.focus();
</script>
</body></html>
)HTML";

// A licence kept at the head of the file it covers, as a comment the browser skips.
std::string WithLicence(const char* package, const unsigned char* licence, size_t licenceSize,
                        const unsigned char* file, size_t fileSize) {
    // The same wrapper serves the scripts and the style sheet, since JavaScript and CSS share this
    // comment form. The licence text must not contain the closing mark itself: the rest of it
    // would then be read as code.
    return "/*! " + std::string(package) + ", under this licence:\n" +
           EmbeddedText(licence, licenceSize) + "*/\n" + EmbeddedText(file, fileSize);
}

// One servable file: the name and type point at string literals, while the body is an owned copy,
// with the licence already in front where the file needs one.
struct EmulatorFile {
    const char* name;
    const char* type;
    std::string body;
};

// Gives a pointer into a table that lives as long as the program, so the caller may keep it and
// must not free it.
const EmulatorFile* FindEmulatorFile(const std::string& name) {
    // Built on the first request and kept, so the large bodies are joined once and not for each
    // download.
    static const EmulatorFile files[] = {
        {"xterm.js", "text/javascript; charset=utf-8",
         WithLicence("@xterm/xterm 5.5.0", kXtermLicence, kXtermLicenceSize, kXtermJs,
                     kXtermJsSize)},
        {"xterm.css", "text/css; charset=utf-8",
         WithLicence("@xterm/xterm 5.5.0", kXtermLicence, kXtermLicenceSize, kXtermCss,
                     kXtermCssSize)},
        {"addon-fit.js", "text/javascript; charset=utf-8",
         WithLicence("@xterm/addon-fit 0.10.0", kXtermFitLicence, kXtermFitLicenceSize, kXtermFitJs,
                     kXtermFitJsSize)},
        {"LICENSE-xterm.txt", "text/plain; charset=utf-8",
         EmbeddedText(kXtermLicence, kXtermLicenceSize)},
        {"LICENSE-addon-fit.txt", "text/plain; charset=utf-8",
         EmbeddedText(kXtermFitLicence, kXtermFitLicenceSize)},
    };
    // An exact, case-sensitive comparison with a fixed list: the requested name never becomes a
    // path on disk.
    for (const EmulatorFile& f : files)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

// The board's name goes into the title raw, because SitePageHead escapes it; escaping it here as
// well would show the entities to the reader.
std::string BuildTeletextViewerPage() {
    // The closing tag here ends the script element that TeletextViewerPage leaves open.
    const std::string viewerScript =
        EmbeddedText(kTeletextViewerJs, kTeletextViewerJsSize) + "</script>\n";
    // FillTemplate runs over the scripts too, so a placeholder such as {{NAME}} written in one of
    // them would also be replaced. The head and foot stay outside it.
    return SitePageHead(BoardSettings.name + ": teletext") +
           FillTemplate(std::string(TeletextViewerPage) + TeletextCanvasScript + viewerScript) +
           SitePageFoot();
}

std::string BuildWebTerminalPage() {
    return FillTemplate(WebTerminalPage);
}

// The name is what follows /emulator/ in the address, without a slash in front.
void ServeEmulatorFile(HttpConnection& http, const std::string& name) {
    const EmulatorFile* file = FindEmulatorFile(name);
    if (!file) {
        SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
        return;
    }
    // 86400 seconds is one day: after an update a browser may go on using its old copy for that
    // long, as the addresses carry no version.
    SendHttpResponse(http, "200 OK", file->type, file->body, "Cache-Control: max-age=86400\r\n");
}
