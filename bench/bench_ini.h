// The ini of the load benchmarks' board: telnet on the given port, every other listener off,
// and room for all their callers at once.
#pragma once
#include <fstream>
#include <string>

#include "support/e2e.h"

// Writes <folder>/orvik.ini with max_nodes = 64 in [system]; returns its path.
inline std::string WriteSixtyFourNodeIni(const std::string& folder, int telnetPort) {
    const std::string ini = WriteMinimalIni(folder, {{"telnet_port", telnetPort}});
    std::string text = ReadTextFile(ini);
    text.insert(text.find("[system]\r\n") + 10, "max_nodes = 64\r\n");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    return ini;
}
