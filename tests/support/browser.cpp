/*
 * Runs the browser tests' Node scripts and returns their exit code and output, after a check, made
 * once per process, that Chromium and playwright-core are there.
 */
#include "support/browser.h"

#include "platform/process.h"
#include "support/npm_folder.h"

namespace {
const std::string kBrowserFolder = ORVIK_SOURCE_DIR "/tests/e2e/browser";
}

bool BrowserReady() {
    static const bool ready =
        RunProcessAndWait({"sh", "-c", "command -v chromium || command -v chromium-browser"}) ==
            0 &&
        NpmFolderReady(kBrowserFolder, "playwright-core");
    return ready;
}

BrowserRun RunBrowserScript(const std::string& script, const std::vector<std::string>& args) {
    // A script that hangs is stopped after 90 seconds, and timeout then exits with 124.
    std::vector<std::string> argv = {"timeout", "90", "node", kBrowserFolder + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    BrowserRun run;
    run.exitCode = RunProcessAndWait(argv, &run.output);
    return run;
}
