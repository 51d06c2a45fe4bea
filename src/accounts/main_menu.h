// The main menu (state 10) in its text, RIPscrip and expert forms, its keys, the menu item
// routine other menus share, and log off (state 12).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

struct MenuItem {
    std::string key, label;
};
// The items the menu shows for this caller, in order: the RIPscrip form leaves out "@" and the
// alert count. unreadMail and unseenAlerts are the counts for the E and Z labels (0: none).
std::vector<MenuItem> MainMenuItems(const Node& node, bool ripForm, int64_t unreadMail,
                                    int64_t unseenAlerts);

// The menu's title bar, items and hint are kept per node as the bytes they rendered to, and sent
// again while the terminal settings, the counts and what the items show stay the same.
void ShowMainMenu(Node& node);
// Forgets every kept menu and count (tests, and a change no key covers such as a theme edit).
void ForgetKeptMainMenus();
void HandleMainMenuKey(Node& node, const std::string& key);
// The RIPscrip form of the menu, without the prompt.
void DrawRipMainMenu(Node& node, int64_t unreadMail);
// " [K] label" in exactly width columns (width cut to (cols - 2) / 2), no newline.
void PrintMenuItem(Node& node, const std::string& key, const std::string& label, int64_t width);
// The state the teletext viewer goes back to.
void SetViewerReturn(Node& node, int64_t state);
void ShowLogOffQuestion(Node& node);
void HandleLogOffAnswer(Node& node, const std::string& key);
// The goodbye screen, then the hang-up.
void LogOff(Node& node);
