// T42 teletext packets for a transmitter's stream file: 42 bytes each (two address bytes and
// forty data bytes, no clock run-in or framing code), coded as ETS 300 706 gives them: the
// broadcast service packet 8/30 format 1, a magazine's organisation table page (MOT), and
// every packet of one subpage. The stream is the file's bytes, built in memory.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "teletext/page.h"
#include "teletext/page_store.h"

using T42Packet = std::array<uint8_t, 42>;

uint8_t Hamming84(int nibble);
uint8_t OddParity(int code);
// The 18-bit value as its 24-bit code word (bits 0-7 sent first).
uint32_t Hamming2418(uint32_t value);
// Bytes 0-1 of a packet of that magazine (0-7) and row.
void PacketAddress(T42Packet& packet, int magazine, int row);
void WritePacket(std::string& stream, const T42Packet& packet);
// The magazine a page number goes out in: its first digit, 8 coded as 0.
int PageMagazine(int64_t page);

// Packet 8/30 format 1: the start page, the local time offset, the date and the UTC time one
// second ahead, and the board's name as the status text.
void WriteBroadcastPacket(std::string& stream);
// Every packet of one subpage, from a record LoadPageForDisplay filled.
// header: the 40 cells of a row 0 made apart to send in place of the page's own, or null.
void WriteSubpagePackets(std::string& stream, const TeletextPage& page, int64_t subpage,
                         int64_t count, const char* header = nullptr);
// The MOT page mFE of the magazine (0-7) when one of its pages in the list links object or
// DRCS pages; true when it was written.
bool WriteMagazineTable(std::string& stream, int magazine, const std::vector<int64_t>& pages);
// The same, finding each page's stored subpage 0 through the index (a full run's many pages).
bool WriteMagazineTable(std::string& stream, int magazine, const std::vector<int64_t>& pages,
                        const PageStoreIndex& index);
// One MOT link from the byte position: ten bytes in the long form, four in the short.
void MotLinkBytes(T42Packet& packet, int position, int64_t page, bool longForm, int magazine);
