// Telesoftware: the programs of files/telesoftware/ offered as viewdata frames. The
// [viewdata] telesoftware page is the index frame; program k (from 1) has the page whose digits,
// read as a decimal number, are the index page's plus k, with a title frame "a", a header frame
// "b" and data frames "c" to "z" in the telesoftware format downloaders read.
// Invariants: TelesoftwarePrograms is in file-name order (case ignored), at most 99; it is
// rebuilt only when the folder's signature changes, looked at most every 10 s. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

struct TelesoftwareProgram {
    std::string title;  // up to 10 of A-Z and 0-9
    std::string path;
    int64_t size = 0;
    std::vector<std::string> frames;  // [0] the header frame, then the data frames
};

extern std::vector<TelesoftwareProgram> TelesoftwarePrograms;

// Sends the frame of the page and subpage when the page is the index or a program's; its number
// of frames (1 for the index), or 0 when the page is none of them (nothing sent).
int64_t TelesoftwareFrame(Node& node, int64_t page, int64_t subpage);
void ScanTelesoftware();
std::string EncodeTelesoftware(const std::string& bytes);
// False when the file needs more than 24 data frames.
bool BuildTelesoftwareFrames(TelesoftwareProgram& program, const std::string& encoded,
                             char headerLetter);
// The XOR of the characters between "|A" and "|Z", as three digits.
std::string TelesoftwareChecksum(const std::string& frame);
// Forgets the programs and the last scan (tests).
void ResetTelesoftware();
