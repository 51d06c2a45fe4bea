#include "support/npm_folder.h"

#include <filesystem>

#include "platform/process.h"

bool NpmFolderReady(const std::string& folder, const std::string& module) {
    if (RunProcessAndWait({"sh", "-c", "command -v node && command -v npm"}) != 0) return false;
    // Looked for under the lock only: another test process's install makes the folder long
    // before the module is whole.
    return RunProcessAndWait({"flock", folder + "/package.json", "sh", "-c",
                              "cd \"$0\" && { [ -d \"node_modules/$1\" ] || "
                              "npm install --no-audit --no-fund; }",
                              folder, module}) == 0 &&
           std::filesystem::exists(folder + "/node_modules/" + module);
}
