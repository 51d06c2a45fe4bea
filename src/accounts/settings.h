// "Your settings" (state 61) and its prompts (62..65, 75), and the SSH key list (66): the
// caller's terminal settings for everyone, the account's password, location, signature and
// SSH keys for registered callers. A member's changes are written to the users row at once;
// a guest's last for the call only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

std::string CharsetName(int64_t charset);
// Any mode other than 1 and 2 reads "16 colours".
std::string ColourModeName(int64_t colourMode);

void ShowYourSettings(Node& node);
void HandleSettingsKey(Node& node, const std::string& key);
void HandleModemSpeed(Node& node, const std::string& line);
void HandleCurrentPassword(Node& node, const std::string& line);
void HandleChangedPassword(Node& node, const std::string& line);
void HandleLocationSetting(Node& node, const std::string& line);
void HandleSignatureSetting(Node& node, const std::string& line);

void ShowSshKeys(Node& node);
void HandleSshKeyInput(Node& node, const std::string& line);
