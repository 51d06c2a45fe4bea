// The teleconference: rooms, chat lines and the IRC users who share them.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include <string>

#include "core/node.h"

// Tells the IRC users in the room's channel that the caller joined or left.
void TellIrcJoinPart(const std::string& room, const std::string& handle, bool joined);
