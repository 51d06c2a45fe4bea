// A bare node for output tests: fields set directly, output read back as bytes.
#pragma once
#include <string>

#include "core/node.h"

// Builds a raw-connection node with an 8192-byte output buffer and reads back the bytes lying
// between outSent and outLen.
inline Node MakeTestNode(int64_t family = kFamilyAnsi, int64_t charset = kCharsetUtf8,
                         int64_t ansi = 1, int64_t colourMode = kColour16) {
    Node n;
    n.inUse = 1;
    n.number = 3;
    n.outBuf.resize(8192);
    n.outCap = 8192;
    n.connKind = kConnRaw;
    n.family = family;
    n.charset = charset;
    n.ansi = ansi;
    n.colourOn = 1;
    n.colourMode = colourMode;
    return n;
}

inline std::string Output(const Node& n) {
    return std::string(n.outBuf.begin() + n.outSent, n.outBuf.begin() + n.outLen);
}

// Setting both offsets to zero empties the buffer, so the next call returns just the bytes written
// since.
inline std::string TakeOutput(Node& n) {
    std::string s = Output(n);
    n.outLen = n.outSent = 0;
    return s;
}
