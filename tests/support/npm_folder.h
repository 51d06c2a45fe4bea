// The npm packages of one test folder (a package.json beside the test's node script): installed
// once when node and npm are there, under a lock on the package.json since tests run in
// parallel.
#pragma once
#include <string>

// Whether folder/node_modules/<module> is there, installing the folder's packages first when
// it is not; false when node or npm is missing or the install fails.
bool NpmFolderReady(const std::string& folder, const std::string& module);
