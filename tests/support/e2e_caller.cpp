// The end-to-end board and caller (see e2e_caller.h).
#include "support/e2e_caller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// Starts a board in its own folder and plays a telnet caller against it, prompt by prompt. Board
// covers the server's life, with seeded starts that run it once for the schema, stop it, fill the
// database and run it again. Caller sends keys through its TcpClient and compares against Screen,
// which is worked out from the raw received bytes, while mark remembers how far See has read in
// that text. Connect has to come first and ends at the log-on prompt, from where Join, LogOn or
// LookAround lead to the main menu.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// This body runs before the members are destroyed, so the server has stopped by the time dir
// removes its folder.
Board::~Board() {
    if (server.pid > 0) StopServer(server);
}

bool Board::Start(const std::string& extraIni) {
    if (dir.path.empty()) return false;
    port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}}, extraIni);
    server = StartServer(dir.path);
    return WaitForLogLine(dir.path, "is up:", kBoardUpMs);
}

bool Board::StartSeeded(const std::function<void(BoardDb&)>& seed, const std::string& extraIni) {
    // The first run must also end with 0, or the seed would go into a database left by a failed
    // stop.
    if (!Start(extraIni) || Stop() != 0) {
        ADD_FAILURE() << "first start failed:\n" << CapturedStderr(dir.path);
        return false;
    }
    {
        // The block ends the BoardDb object before the server is started on the same database
        // again.
        BoardDb db(dir.path);
        seed(db);
        if (!db.ok) return false;
    }
    // The first run's log already holds "is up:", which would satisfy the wait below before the
    // second start is ready.
    std::filesystem::remove(dir.path + "/data/orvik.log");
    server = StartServer(dir.path);
    return WaitForLogLine(dir.path, "is up:", kBoardUpMs);
}

bool StartSeededServer(const std::string& folder, ServerProcess& server,
                       const std::map<std::string, int>& ports, const SeededIni& extra,
                       const std::function<void(BoardDb&)>& seed, const std::string& listening) {
    const std::string ini = WriteMinimalIni(folder, ports, extra.sections);
    std::string text = ReadTextFile(ini);
    // 7 is the length of "[tls]" with its CR and LF, and 10 below that of "[system]" with them, so
    // the lines land directly under their headers.
    text.insert(text.find("[tls]\r\n") + 7, "key = auto\r\ncert = auto\r\n" + extra.tls);
    text.insert(text.find("[system]\r\n") + 10, extra.system);
    std::ofstream(ini, std::ios::binary) << text;
    server = StartServer(folder);
    if (!WaitForLogLine(folder, "is up:", kBoardUpMs) || StopServer(server) != 0) return false;
    {
        BoardDb db(folder);
        seed(db);
        if (!db.ok) return false;
    }
    std::filesystem::remove(folder + "/data/orvik.log");
    server = StartServer(folder);
    // Each wait searches the whole log, so it doesn't matter which of the two lines is written
    // first.
    return WaitForLogLine(folder, listening, 15000) && WaitForLogLine(folder, "is up:", kBoardUpMs);
}

int Board::Stop() {
    return StopServer(server);
}

std::string Board::Log() const {
    return AllLogText(dir.path);
}

bool Caller::Connect(int port, Probes probes) {
    if (!client.Connect(port, 2000)) {
        ADD_FAILURE() << name << ": no connection to port " << port;
        return false;
    }
    // The new connection emptied received, so an old mark would point into text that is gone.
    mark = 0;
    switch (probes) {
        case Probes::kCursorAfterBanner:
        case Probes::kRipCursorAfterBanner: {
            // The probes end with the version line; the answers then get the welcome at once.
            if (!client.ReadUntil("Orvik 1.1.0 - ", 3000)) return false;
            std::string answer = probes == Probes::kRipCursorAfterBanner ? "RIPSCRIP015400" : "";
            // The space goes in the same send as the cursor answer, so the board has both at once.
            if (!Type(answer + "\x1b[24;80R ")) return false;
            return See("Your handle: ");
        }
        case Probes::kXterm:
        case Probes::kXtermPlain: {
            // IAC SB NAWS 80 x 24 IAC SE, then the answer to the cursor-position request.
            const std::string naws("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
            // The window size was built with an explicit length of 9 because it holds zero bytes;
            // a plain C string would end after the first three. 00 50 is 80 columns and 00 18 is
            // 24 rows.
            if (!Type(naws + "\x1b[24;80R")) return false;
            if (!Expect("Your handle: ", 8000)) return false;
            return probes == Probes::kXterm || Answer("PLAIN\r", "Your handle: ");
        }
        case Probes::kCursorEnter:
            return Answer("\x1b[24;80R\r", "Your handle: ", 8000);
        case Probes::kRipCursorEnter:
            // The answer to the RIPscrip probe, typed before Enter ends the detection.
            return Answer("\x1b[24;80RRIPSCRIP015400\r", "Your handle: ", 8000);
        case Probes::kSilent:
            // Enter goes out first and 2 only once the question shows, so the two can't run
            // together.
            return Answer("\r", "WHICH? ", 8000) && Answer("2", "Your handle: ");
    }
    return false;
}

namespace {

// After log-on the board may pause on a key prompt or two before its main menu.
bool ReachMainMenu(Caller& c) {
    // A round without news takes 1.5 seconds, so a silent board is given up after about 15.
    for (int i = 0; i < 10; ++i) {
        if (c.See("Main ", 1500)) return true;
        if (c.client.received.find("Press a key") != std::string::npos) {
            // Forgets the prompt just answered, or the next round would find it again and send a
            // key too many.
            c.Drop();
            c.Type(" ");
        }
    }
    ADD_FAILURE() << c.name << " never reached the main menu:\n" << c.client.received;
    return false;
}

}  // namespace

// Each step waits for the exact next prompt, so a failure report names the step that went wrong.
// The name is set first for those reports.
bool Caller::Join(const std::string& handle) {
    if (name.empty()) name = handle;
    if (!Answer("NEW\r", "Handle: ")) return false;
    if (!Answer(handle + "\r", "Password (4 or more characters): ")) return false;
    if (!Answer(std::string(kCallerPassword) + "\r", "The same again: ")) return false;
    if (!Answer(std::string(kCallerPassword) + "\r", "Where are you calling from? ")) return false;
    if (!Answer("Testville\r", "Choose U, C or A: ")) return false;
    // The last key isn't sent with Answer, because either a key prompt or the menu may follow.
    Drop();
    if (!Type("U")) return false;
    return ReachMainMenu(*this);
}

bool Caller::LogOn(const std::string& handle) {
    if (name.empty()) name = handle;
    if (!Answer(handle + "\r", "Password: ")) return false;
    Drop();
    if (!Type(std::string(kCallerPassword) + "\r")) return false;
    return ReachMainMenu(*this);
}

bool Caller::LookAround() {
    if (name.empty()) name = "guest";
    Drop();
    if (!Type("GUEST\r")) return false;
    // Each key prompt on the way is answered as soon as it shows.
    const int64_t deadline = NowMs() + 10000;
    while (NowMs() < deadline) {
        // Both texts are looked for before reading more, since one read can bring a prompt that
        // nothing follows until it is answered.
        const std::string screen = Screen();
        if (screen.find("Main ") != std::string::npos) return true;
        if (screen.find("Press a key") != std::string::npos) {
            Drop();
            if (!Type(" ")) return false;
        } else if (!client.ReadSome(static_cast<int>(std::max<int64_t>(1, deadline - NowMs())))) {
            break;
        }
    }
    ADD_FAILURE() << name << " never reached the main menu:\n" << client.received;
    return false;
}

// The chain stops at the first step that fails, which has by then reported itself. An empty name
// sends just Enter.
bool Caller::StartPost(int area, const std::string& to) {
    return Answer("M", "Area number, N new scan, Q quit: ") &&
           Answer(std::to_string(area) + "\r", "[P] Post a message") &&
           Answer("P", "To (Enter for All): ") && Answer(to + "\r", "Subject: ");
}

// Worked out afresh from all bytes each time, so a sequence split over two reads vanishes once its
// rest has come.
std::string Caller::Screen() const {
    std::string visible = VisibleText(client.received);
    if (withoutCr) std::erase(visible, '\r');
    return visible;
}

void Caller::Drop() {
    client.received.clear();
    mark = 0;
}

bool Caller::Type(const std::string& bytes) {
    if (client.Send(bytes)) return true;
    ADD_FAILURE() << name << " could not send \"" << bytes << "\"";
    return false;
}

// With "Name: Bob, Age: 5" on the screen and mark 0, See("Age: ") finds it at 11, gives "Name:
// Bob, " as between and moves mark to 16. On failure mark stays put.
bool Caller::See(const std::string& text, int timeoutMs, std::string* between) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const std::string screen = Screen();
        const size_t at = screen.find(text, mark);
        if (at != std::string::npos) {
            if (between) *between = screen.substr(mark, at - mark);
            mark = at + text.size();
            return true;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !client.ReadSome(static_cast<int>(left))) {
            // The screen can get shorter when a trailing ESC turns out to start a sequence, so
            // mark may lie past its end, where substr would throw.
            if (between) *between = mark < screen.size() ? screen.substr(mark) : "";
            return false;
        }
    }
}

// Neither uses nor moves mark, so a later See can still find the same text.
bool Caller::WaitFor(const std::string& text, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (Screen().find(text) != std::string::npos) return true;
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !client.ReadSome(static_cast<int>(left))) break;
    }
    ADD_FAILURE() << name << " waited for \"" << text << "\", got:\n" << Screen();
    return false;
}

bool Caller::Expect(const std::string& text, int timeoutMs) {
    Drop();
    return WaitFor(text, timeoutMs);
}

// Nothing is read between the drop and the wait, so a quick reply stays in the socket and isn't
// lost. Text read earlier can't pass for the answer.
bool Caller::Answer(const std::string& send, const std::string& text, int timeoutMs) {
    Drop();
    if (!Type(send)) return false;
    return WaitFor(text, timeoutMs);
}

// Keeps reading until the time is up, and stops sooner only when the connection is closed. The
// mark doesn't move.
std::string Caller::Rest(int waitMs) {
    const int64_t deadline = NowMs() + waitMs;
    for (int64_t left = waitMs; left > 0; left = deadline - NowMs())
        if (!client.ReadSome(static_cast<int>(left))) break;
    const std::string screen = Screen();
    return mark < screen.size() ? screen.substr(mark) : "";
}

// Steps over each match, so "aa" counts twice in "aaaa". The needle must not be empty, or the
// search would never move on.
int CountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}
