// Headless Chromium for the end-to-end tests of the web side: the scripts of tests/e2e/browser
// (playwright-core from npm driving the system's chromium, never a downloaded browser) run
// with node, their arguments given on the command line.
#pragma once
#include <string>
#include <vector>

// Whether node and chromium are there, installing playwright-core into tests/e2e/browser once
// (under a lock, since tests run in parallel).
bool BrowserReady();

struct BrowserRun {
    int exitCode = -1;
    std::string output;  // what the script printed, both streams
};

// Runs tests/e2e/browser/<script> with the arguments; the script ends itself (runCheck).
BrowserRun RunBrowserScript(const std::string& script, const std::vector<std::string>& args);
