// The [fido] settings, the FidoNet links of the [fido.link.N] sections and the two echo maps
// of [fido.areas] and [fido.fileareas]. Read once at start-up (LoadFidoSettings, called by
// LoadFidoConfig); only read afterwards, except each link's call times, call thread and packet
// buffer, which the main thread alone writes. FidoLinks keeps the sections' file order, its
// first link the uplink, and never changes after start-up, so a reference to a link stays
// valid. Owned by fido_settings.cpp; ResetFidoSettings puts the defaults back (tests).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fidonet/address.h"

struct FidoSettingsData {
    // True only when `address` parsed as a valid FidoAddress (FidoOn).
    bool on = false;
    FidoAddress own;
    // The own address in its written form (a domain after "@" dropped); empty when off.
    std::string address;
    std::string domain = "fidonet";
    // Both end in a separator (unless set to the empty text).
    std::string inbound, outbound;
    int64_t binkp_port = 24554;
    int64_t binkps_port = 0;
    std::string nodelist;
    // 1: netmail to a node that is not a link may go straight to it; 0: always via the links.
    int64_t crash = 1;
    int64_t unsecure = 1;
    std::string origin;
    int64_t autocreate = 1;
    int64_t netmail_level = 50;
};

extern FidoSettingsData FidoSettings;

// A running outgoing call: the thread and the flag it sets last (release; read with acquire).
// succeeded is written by the thread before done, and read only once done is seen.
struct FidoCallThread {
    std::thread thread;
    bool succeeded = false;
    std::atomic<bool> done{false};
    ~FidoCallThread() {
        if (thread.joinable()) thread.join();
    }
};

// One system mail is swapped with, from a section whose name begins "fido.link." (any case),
// or a crash destination (crash 1), a node reached straight from its nodelist host.
struct FidoLink {
    std::string addressText;  // FormatFidoAddress of address
    FidoAddress address;
    std::string host;  // empty: the link calls in and is never called
    int64_t port = 24554;
    std::string password;  // session and packet password; empty: none
    int64_t poll = 60;     // minutes between calls; 0 or less: none
    // "*" for every echo, else "," + the tags in capitals + "," (",," carries none).
    std::string areas = "*";
    std::string fileareas = "*";
    std::string outboundFolder;  // ends in a separator
    int64_t tls = 0;
    int64_t immediate = 0;
    int64_t crash = 0;
    int64_t firstCallTime = 0, nextTryTime = 0, failedCalls = 0;
    int64_t lastCallStart = 0;  // ms tick; 0: never called
    // Links: calls and sessions that failed since the last good one (the wait before a call
    // for waiting mail grows with it), and whether the last call that ended failed.
    int64_t failedInARow = 0;
    bool lastCallFailed = false;
    std::shared_ptr<FidoCallThread> callThread;
    // The type-2 packet being built: packet.size() is its capacity.
    std::vector<uint8_t> packet;
    size_t packetLength = 0;
};

// The links in the order their sections stand in the ini file; the first is the uplink.
extern std::vector<FidoLink> FidoLinks;
// Echo tag (capitals) -> local message area name; file echo tag (capitals) -> folder.
extern std::map<std::string, std::string> EchoAreaMap;
extern std::map<std::string, std::string> FileEchoMap;
// Set when any link has tls other than 0.
extern bool LinkTlsWanted;

// The stored form of an areas or fileareas value: spaces removed, capitals, and unless "*"
// a comma before and after.
std::string StoredEchoList(const std::string& value);
// True when the stored list is "*" or names the tag (in either case).
bool EchoListCarries(const std::string& stored, const std::string& tag);

// Reads [fido], the link sections and the echo maps from the board's ini file
// (BoardSettings.iniPath). Without the file or the section FidoNet stays off and the rest
// keeps its defaults; a link section without a valid address is logged and left out.
void LoadFidoSettings();
void ResetFidoSettings();
