// -install and -uninstall as a systemd service. The service runs as the owner of the board's
// folder (never as root unless root owns it), and -uninstall stops exactly this unit, which
// the server leaves cleanly on SIGTERM.
#include "wiring/startup_service.h"

#include <unistd.h>

#include <vector>

#include "core/ini.h"
#include "core/text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/service_host.h"

namespace {

constexpr const char* kUnitName = "orvik.service";

// systemd expands "%" specifiers and "$" variables in command lines, and reads C escapes
// inside double quotes.
std::string QuoteForSystemd(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else if (c == '$') {
            out += "$$";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A path setting takes no quotes: only "%" needs doubling.
std::string EscapeSpecifiers(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

bool HasControlChars(const std::string& text) {
    for (unsigned char c : text)
        if (c < 32 || c == 127) return true;
    return false;
}

std::string WithoutTrailingSlash(const std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

// systemctl's exit status (-1 or 127: not there), what it wrote in *said when asked.
int Systemctl(const std::vector<std::string>& args, std::string* said = nullptr) {
    std::vector<std::string> argv = {"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcessAndWait(argv, said);
}

std::string BoardFolder() {
    return EnsureTrailingSeparator(WorkingFolder());
}

}  // namespace

std::string OrvikServiceUnit(const std::string& folder, const std::string& program,
                             const std::string& user) {
    return "[Unit]\n"
           "Description=Orvik BBS\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "WorkingDirectory=" +
           EscapeSpecifiers(WithoutTrailingSlash(folder)) +
           "\n"
           "ExecStart=" +
           QuoteForSystemd(program) +
           " -noconsole orvik.ini\n"
           "Restart=always\n"
           "RestartSec=10\n"
           "User=" +
           EscapeSpecifiers(user) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::vector<std::string> InstallRefusalLines(bool root, int status, const std::string& said,
                                             const std::string& folder) {
    std::vector<std::string> lines;
    // systemctl's own reason first, as it gave it.
    for (const std::string& line : SplitLines(said)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
        if (!text.empty()) lines.push_back("systemctl: " + text);
    }
    const bool missing = status < 0 || (status == 127 && lines.empty());
    if (!root) {
        lines.push_back(
            "Linux said no: making a start-up service needs root and a running systemd. As "
            "root,");
        lines.push_back("go to " + folder + " and run orvik -install again.");
    } else if (missing) {
        lines.push_back(
            "Linux said no: there's no systemctl here, and the start-up service is "
            "made with systemd.");
    } else {
        lines.push_back("Linux said no: systemd didn't take the start-up service (status " +
                        std::to_string(status) + "). Is systemd running?");
    }
    return lines;
}

int InstallStartup() {
    const std::string folder = BoardFolder();
    const std::string path = folder + kUnitName;
    const std::string program = RunningProgramPath();
    const std::string user = FolderOwnerName(folder);
    // A line break in a path would end the setting and start another one in the unit.
    if (folder.empty() || program.empty() || user.empty() || HasControlChars(folder) ||
        HasControlChars(program) || HasControlChars(user) ||
        !WriteWholeFile(path, OrvikServiceUnit(folder, program, user))) {
        ConsolePrintLine("Couldn't write " + path);
        return 1;
    }
    std::string said;
    int status = Systemctl({"link", path}, &said);
    if (status == 0) status = Systemctl({"enable", kUnitName}, &said);
    if (status != 0) {
        for (const std::string& line : InstallRefusalLines(geteuid() == 0, status, said, folder))
            ConsolePrintLine(line);
        return 1;
    }
    ConsolePrintLine("Orvik will start when the computer does (the service orvik.service, as " +
                     user + ", from " + folder + ").");
    ConsolePrintLine(
        "To start it now: systemctl start orvik.service   To stop it: orvik -uninstall, or "
        "systemctl stop orvik.service");
    return 0;
}

int UninstallStartup() {
    if (Systemctl({"disable", "--now", kUnitName}) != 0) {
        ConsolePrintLine("There's no start-up task, or taking it away needs root.");
        return 1;
    }
    ConsolePrintLine("The start-up task is gone, and the running Orvik is being stopped.");
    DeleteFile(BoardFolder() + kUnitName);
    return 0;
}
