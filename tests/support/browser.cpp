#include "support/browser.h"

#include <filesystem>

#include "platform/process.h"

namespace {
const std::string kBrowserFolder = ORVIK_SOURCE_DIR "/tests/e2e/browser";
}

bool BrowserReady() {
    static int ready = -1;
    if (ready < 0) {
        ready = RunProcessAndWait({"sh", "-c",
                                   "command -v node && (command -v chromium || command -v "
                                   "chromium-browser)"}) == 0;
        if (ready && !std::filesystem::exists(kBrowserFolder + "/node_modules/playwright-core"))
            ready = RunProcessAndWait({"flock", kBrowserFolder + "/package.json", "sh", "-c",
                                       "cd \"$0\" && { [ -d node_modules/playwright-core ] || "
                                       "npm install --no-audit --no-fund; }",
                                       kBrowserFolder}) == 0;
    }
    return ready == 1;
}

BrowserRun RunBrowserScript(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"timeout", "90", "node", kBrowserFolder + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    BrowserRun run;
    run.exitCode = RunProcessAndWait(argv, &run.output);
    return run;
}
