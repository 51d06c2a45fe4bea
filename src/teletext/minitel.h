// The Minitel service: a Minitel caller browses the teletext pages with the Minitel keypad and
// function keys (ENVOI, RETOUR, SUITE ...), each page sent in Videotex (minitel_output.h) with
// a status line on row 0.
// Invariants: the typed digits hold at most three characters, a digit first; the page history
// holds pages left, newest first, as three hex digits and a comma each, at most 51 entries;
// "sep" is set for exactly one byte after SEP. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// Makes a new node a Minitel caller (a guest on the teletext service) and shows the start page.
void StartMinitelCaller(Node& node);
// One byte from the caller.
void MinitelKeypad(Node& node, uint8_t byte);
// One function key, 'A' (ENVOI) to 'I' (CONNEXION/FIN); any other code does nothing.
void MinitelFunctionKey(Node& node, int code);
// Subpage 0 of the page (0x100-0x8FF; anything else does nothing), the page left remembered.
void GoToMinitelPage(Node& node, int64_t page);
// Loads and sends the node's page and subpage; a page that can't be loaded leaves the screen
// as it was and says so on the status line.
void ShowMinitelPage(Node& node);
// The board name, the page (and "subpage/count" when there are several) and the time.
std::string MinitelStatusText(const Node& node, int64_t subpageCount);
