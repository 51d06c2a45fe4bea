// The node table: one Node record per caller, 65 slots (0 never used; 1..max_nodes usable),
// the connection-to-node map, the screen table the wiring fills, and the screen-state helpers
// every screen uses (the prompts that put out text are terminal/prompt.h's).
// Invariants: a node's number is its index and never changes while inUse; only CloseNode
// clears inUse; NodeByConnection holds exactly the in-use nodes that still have a connection.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/screen_states.h"
#include "platform/net.h"

enum ConnKind : int64_t {
    kConnTelnet = 1,
    kConnRaw = 2,
    kConnViewdata = 3,
    kConnWebTerminal = 4,
    kConnSerial = 5,
    kConnMinitel = 6,
    kConnSsh = 7,
    kConnRlogin = 8,
    kConnVisitor = 9
};
enum TerminalFamily : int64_t {
    kFamilyAnsi = 0,
    kFamilyPetscii = 1,
    kFamilyAtascii = 2,
    kFamilyAvatar = 3,
    kFamilyMode7 = 4
};
enum Charset : int64_t { kCharsetUtf8 = 0, kCharsetCp437 = 1, kCharsetAscii = 2 };
enum ColourMode : int64_t { kColour16 = 0, kColour256 = 1, kColourTrue = 2 };
enum InputStep : int64_t { kStepNone = 0, kStepKey = 1, kStepLine = 2, kStepMaskedLine = 3 };
enum SecurityLevel : int64_t {
    kLevelGuest = 10,
    kLevelNewUser = 20,
    kLevelUser = 50,
    kLevelCoSysop = 90,
    kLevelSysop = 100
};

constexpr int kNodeSlots = 65;
constexpr int kScreenStates = 116;

using NodeVars = std::map<std::string, std::string>;

// A display file sent as the caller takes it (authoring/ansi_display.cpp).
struct DisplayStream;

struct Node {
    int64_t inUse = 0;
    int64_t number = 0;
    int64_t connKind = 0;
    Connection connection = 0;
    int64_t serialSlot = 0;
    std::string address;
    std::string iface;
    int64_t connectedAt = 0;
    int64_t connectedMs = 0;
    int64_t lastInputMs = 0;
    int64_t hangingUp = 0;
    int64_t hangUpAtMs = 0;
    // Output waiting to be sent: bytes [outSent, outLen) of outBuf. outCap is outBuf.size().
    std::vector<uint8_t> outBuf;
    int64_t outLen = 0;
    int64_t outSent = 0;
    int64_t outCap = 0;
    // The display file being streamed, with the files queued behind it; while it is set, data
    // output waits in outHeld and follows the last file's last byte.
    std::shared_ptr<DisplayStream> display;
    std::string outHeld;
    int64_t baud = 0;
    int64_t baudLastMs = 0;
    double baudTokens = 0;
    // The last flush stopped because the connection took no more; it wakes the loop when it does.
    int64_t outStalled = 0;
    // Input decoder state (telnet, rlogin, WebSocket framing, keys).
    int64_t parseState = 0;
    int64_t telnetVerb = 0;
    std::string subBuf;
    int64_t subLen = 0;
    int64_t lastWasCr = 0;
    std::string wsBuf;
    int64_t wsLen = 0;
    int64_t wsCarriesTelnet = 0;
    std::string wsOutFrame;
    int64_t wsOutLen = 0;
    int64_t wsOutSent = 0;
    int64_t utf8Pending = 0;
    int64_t utf8Code = 0;
    std::u32string escSeq;
    int64_t escStartMs = 0;
    int64_t cols = 80, rows = 24;
    std::string termType;
    int64_t charset = kCharsetUtf8;
    int64_t ansi = 0;
    int64_t family = kFamilyAnsi;
    int64_t colourOn = 1;
    int64_t colourMode = kColour16;
    int64_t colourCap = kColour16;
    int64_t coloursPref = 0;
    int64_t fg = 7, bg = 0;
    int64_t userId = 0;
    std::string handle;
    int64_t level = 0;
    int64_t dailyMinutes = 0;
    int64_t loginMs = 0;
    int64_t usedToday = 0;
    int64_t expert = 0, hotkeys = 1, fse = 1, theme = 0, plain = 0;
    int64_t state = 0;
    int64_t step = kStepNone;
    std::u32string line;  // the line being typed, as code points
    int64_t lineMax = 0;
    NodeVars vars;
    std::vector<std::string> editorLines;
    std::vector<std::string> pagerLines;
    int64_t pagerPos = 0, pagerReturn = 0;
    std::string pagerTitle;
    // A pager over a list too long to gather (pager.h): its length, and what puts the lines
    // [from, from + count) into pagerLines; none (-1, null) for a gathered list.
    int64_t pagerTotal = -1;
    void (*pagerFill)(Node& node, int64_t from, int64_t count) = nullptr;
    int64_t editorCol = 0, editorRow = 0, editorTop = 0;
    std::string room = "lobby";
    int64_t passthrough = 0;
    int64_t page = 0x100, subpage = 0;
    int64_t reveal = 0, hold = 0;
    std::string typedDigits;
    int64_t lastCycleMs = 0;
    int64_t viewerReturn = 0;
    std::string viewdataCode;
    std::string pageHistory;
    int64_t viewdataEntry = 0;
    int64_t stdioDoor = 0;
    int64_t transferStartMs = 0;
    int64_t transferMode = 0;
    // The running transfer's own fields belong to the transfer code (files/).
    std::vector<uint8_t> transferData;
    std::vector<uint8_t> transferBlock;
    std::string transferFile;
    int64_t transferWords[12] = {};
    std::vector<std::string> notices;
};

extern Node Nodes[kNodeSlots];
extern std::map<std::string, int64_t> NodeByConnection;

using ShowFunction = void (*)(Node&);
using InputFunction = void (*)(Node&, const std::string&);
struct ScreenEntry {
    ShowFunction show = nullptr;
    InputFunction input = nullptr;
    std::string help;
};
extern ScreenEntry ScreenTable[kScreenStates];

// Empties the node table and the map; the screen table is left as it is (the wiring's
// InitNodeTable fills it).
void ClearNodeTable();
// The state a node was in before it last entered a different state through GoToState,
// ShowPrompt or AskLine (Pause, state 0, is never recorded); 0 when none. Screens that stand
// in for later ones return there.
int64_t CallingState(const Node& node);
Node* AllocateNode(int64_t connKind, Connection connection, const std::string& address,
                   const std::string& iface);
// The highest usable node number: max_nodes, kept within the table.
int64_t LastNodeNumber();
int64_t FreeNodeSlot();
int64_t CountActiveNodes();
int64_t PendingOutput(const Node& node);
int64_t MinutesLeft(const Node& node);
void GoToState(Node& node, int64_t state);
// ShowPrompt (terminal/prompt.h) for a prompt whose bytes the caller has already put out (a
// kept render of it): the state entered and noted, the prompt kept, a key awaited.
void ShowRenderedPrompt(Node& node, const std::string& prompt, int64_t state);
void ResumeAfterKey(Node& node, const std::string& text);
void HangUp(Node& node);
// Sends what of the node's output its connection takes now (NodeFlushHook, node_io.h).
void FlushNodeOutput(Node& node);
// Ends the call: the rest of the board's part first (NodeClosingHook, node_io.h), then the slot
// is freed and its connection leaves NodeByConnection. Nothing for a node not in use.
void CloseNode(Node& node);
// A node variable: the empty text when never written.
std::string Var(const Node& node, const std::string& key);
// A node variable read as an integer (LeadingInteger); 0 when never written.
int64_t VarInt(const Node& node, const std::string& key);
