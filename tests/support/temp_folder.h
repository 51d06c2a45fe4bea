// A fresh folder for one test under the system's temporary folder (mkdtemp, so tests running
// in parallel never share one), removed with everything in it when the object goes.
#pragma once
#include <string>

struct TempFolder {
    std::string path;  // no trailing "/"; empty when it could not be made
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};
