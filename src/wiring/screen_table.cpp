// The ScreenTable's rows: for every screen state 0..115 its show function, its input function
// and its help topic (help/<topic>.txt). One row per state, in state order; a screen that
// lands replaces its row's placeholder entries with its own functions.
// Invariants: exactly 116 rows and row i is state i (checked at compile time); GoToState is the
// only caller of show entries and DeliverInput the only caller of input entries.
#include "wiring/screen_table.h"

#include "accounts/held_posts.h"
#include "accounts/join.h"
#include "accounts/login.h"
#include "accounts/main_menu.h"
#include "accounts/settings.h"
#include "accounts/sysop_menu.h"
#include "accounts/sysop_users.h"
#include "authoring/art_screen.h"
#include "authoring/drcs_editor.h"
#include "authoring/page_editor.h"
#include "core/node.h"
#include "federation/orvlink_screens.h"
#include "federation/visits.h"
#include "files/doors.h"
#include "files/file_screens.h"
#include "files/gateway.h"
#include "files/qwk_screens.h"
#include "games/adventures/adventures.h"
#include "games/boardgames/board_screens.h"
#include "games/daruvived/daruvived.h"
#include "games/gridrunners/gridrunners.h"
#include "games/hangman/hangman.h"
#include "games/kingdoms/kingdoms.h"
#include "games/league/league_screen.h"
#include "games/menu/games_menu.h"
#include "games/menu/guess.h"
#include "games/quiz/quiz_screen.h"
#include "games/varidada/varidada.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "messages/area_list.h"
#include "messages/bulletins.h"
#include "messages/editor_start.h"
#include "messages/events.h"
#include "messages/following.h"
#include "messages/full_screen_editor.h"
#include "messages/line_editor.h"
#include "messages/mailbox.h"
#include "messages/new_scan.h"
#include "messages/oneliners.h"
#include "messages/paging.h"
#include "messages/polls.h"
#include "messages/reader.h"
#include "messages/search.h"
#include "messages/teleconference.h"
#include "messages/thread_tree.h"
#include "teletext/viewer.h"
#include "terminal/detect.h"
#include "terminal/pager.h"

namespace {
struct ScreenRow {
    int64_t state;
    ShowFunction show;
    InputFunction input;
    const char* help;
};

// States 13, 40 and 115 are never entered; 42 (Transfer) and 60 (Passthrough) are set directly
// by their owners with input off, so they have no entries either.
constexpr ScreenRow kScreenRows[] = {
    {0, nullptr, ResumeAfterKey, ""},                             // Pause
    {1, ShowConnectScreen, HandleProbeReply, ""},                 // Detect
    {2, ShowLoginPrompt, HandleLoginHandle, ""},                  // Login
    {3, nullptr, HandleLoginPassword, ""},                        // LoginPassword
    {4, ShowJoinScreen, HandleJoinHandle, ""},                    // JoinHandle
    {5, nullptr, HandleJoinPassword, ""},                         // JoinPassword
    {6, nullptr, HandleJoinPasswordAgain, ""},                    // JoinPasswordAgain
    {7, nullptr, HandleJoinLocation, ""},                         // JoinLocation
    {8, nullptr, HandleJoinCharset, ""},                          // JoinCharset
    {9, ShowAfterLogin, nullptr, ""},                             // AfterLogin
    {10, ShowMainMenu, HandleMainMenuKey, ""},                    // MainMenu
    {11, ShowPagerPage, HandlePagerKey, ""},                      // Pager
    {12, ShowLogOffQuestion, HandleLogOffAnswer, ""},             // LogOff
    {13, nullptr, nullptr, ""},                                   // (never entered)
    {14, ShowPageViewer, PageViewerInput, ""},                    // Teletext
    {15, ShowAreaList, HandleAreaListInput, "areas"},             // Areas
    {16, ShowAreaMenu, HandleAreaMenuInput, "areas"},             // AreasMenu
    {17, ShowMessage, HandleReaderKey, "reader"},                 // Reader
    {18, nullptr, HandleJumpInput, ""},                           // ReaderJump
    {19, nullptr, HandlePostToInput, ""},                         // PostTo
    {20, nullptr, HandlePostSubjectInput, ""},                    // PostSubject
    {21, nullptr, HandleLineEditorInput, ""},                     // LineEditor
    {22, nullptr, HandleFullScreenEditorKey, ""},                 // FullScreenEditor
    {23, ShowNewScan, nullptr, ""},                               // NewScan
    {24, ShowMailbox, HandleMailboxInput, "mail"},                // Mail
    {25, ShowMail, HandleMailInput, "mail"},                      // MailRead
    {26, nullptr, HandleSendToInput, ""},                         // MailTo
    {27, nullptr, HandleMailSubjectInput, ""},                    // MailSubject
    {28, ShowTeleconference, HandleTeleconferenceInput, ""},      // Teleconference
    {29, ShowPageNode, HandlePageTargetInput, ""},                // PageNode
    {30, nullptr, HandlePageMessageInput, ""},                    // PageMessage
    {31, ShowOneliners, HandleOnelinersInput, "oneliners"},       // Oneliners
    {32, nullptr, HandleOnelinerTextInput, ""},                   // OnelinersText
    {33, ShowPolls, HandlePollsInput, "polls"},                   // Polls
    {34, ShowPoll, HandlePollInput, "polls"},                     // PollsVote
    {35, nullptr, HandlePollQuestionInput, ""},                   // PollsQuestion
    {36, nullptr, HandlePollAnswerInput, ""},                     // PollsAnswer
    {37, ShowBulletins, HandleBulletinPick, ""},                  // Bulletins
    {38, ShowFileAreas, HandleFileAreaChoice, "files"},           // Files
    {39, ShowFileList, HandleFileListInput, "files"},             // FilesList
    {40, nullptr, nullptr, ""},                                   // (never entered)
    {41, nullptr, HandleDownloadChoice, ""},                      // FilesDownload
    {42, nullptr, nullptr, ""},                                   // Transfer
    {43, nullptr, HandleUploadName, ""},                          // FilesUploadName
    {44, nullptr, HandleUploadDescription, ""},                   // FilesUploadDesc
    {45, nullptr, HandleUploadProtocol, ""},                      // FilesUploadProtocol
    {46, ShowOfflineMail, HandleOfflineMailKey, "qwk"},           // Qwk
    {47, nullptr, HandleQwkDownloadChoice, ""},                   // QwkDownload
    {48, nullptr, HandleRepUploadChoice, ""},                     // QwkUpload
    {49, ShowGamesMenu, HandleGamesMenuInput, "doors"},           // Doors
    {50, nullptr, ForwardKeyToDoor, ""},                          // Door
    {51, ShowGuessGame, HandleGuessInput, ""},                    // GuessNumber
    {52, ShowVaridadaEntry, HandleVaridadaInput, ""},             // Varidada
    {53, ShowVaridadaVillage, HandleVaridadaInput, ""},           // VaridadaVillage
    {54, ShowGridRunnersRoom, HandleGridRunnersInput, ""},        // GridRunners
    {55, ShowDaruvivedRoom, HandleDaruvivedInput, ""},            // Daruvived
    {56, ShowZuraviradEntry, HandleZuraviradSectorInput, ""},     // Zuravirad
    {57, ShowZuraviradSector, HandleZuraviradSectorInput, ""},    // ZuraviradSector
    {58, nullptr, HandleZuraviradPromptInput, ""},                // ZuraviradPrompt
    {59, ShowOtherBoards, HandleOtherBoardChoice, ""},            // OtherBoards
    {60, nullptr, nullptr, ""},                                   // Passthrough
    {61, ShowYourSettings, HandleSettingsKey, "settings"},        // Settings
    {62, nullptr, HandleCurrentPassword, ""},                     // SettingsPassword
    {63, nullptr, HandleChangedPassword, ""},                     // SettingsNewPassword
    {64, nullptr, HandleLocationSetting, ""},                     // SettingsLocation
    {65, nullptr, HandleSignatureSetting, ""},                    // SettingsSignature
    {66, ShowSshKeys, HandleSshKeyInput, ""},                     // SshKeys
    {67, ShowThread, HandleThreadPick, ""},                       // Thread
    {68, nullptr, HandleReactionInput, ""},                       // Reaction
    {69, ShowEvents, HandleEventsInput, "events"},                // Events
    {70, nullptr, HandleEventDayInput, ""},                       // EventsDay
    {71, nullptr, HandleEventTimeInput, ""},                      // EventsTime
    {72, nullptr, HandleEventTitleInput, ""},                     // EventsTitle
    {73, nullptr, HandleEventPlaceInput, ""},                     // EventsPlace
    {74, nullptr, HandleEventDeleteInput, ""},                    // EventsDelete
    {75, nullptr, HandleModemSpeed, ""},                          // SettingsBaud
    {76, ShowSysopMenu, HandleSysopMenuKey, ""},                  // SysopMenu
    {77, nullptr, HandleSysopUserLookup, ""},                     // SysopUser
    {78, nullptr, HandleSysopUserEditKey, ""},                    // SysopUserEdit
    {79, nullptr, HandleSysopPromptAnswer, ""},                   // SysopUserValue
    {80, nullptr, HandleSysopBroadcast, ""},                      // SysopBroadcast
    {81, nullptr, HandleSysopKick, ""},                           // SysopKick
    {82, nullptr, TakePageToEdit, ""},                            // PageEditPick
    {83, nullptr, PageEditorInput, ""},                           // PageEditor
    {84, nullptr, PageEditorPromptInput, ""},                     // PageEditPrompt
    {85, nullptr, DrcsEditorInput, ""},                           // DrcsEditor
    {86, ShowArtDrawing, ArtDrawingInput, ""},                    // AnsiArt
    {87, nullptr, ArtMenuInput, ""},                              // AnsiArtPrompt
    {88, ShowSearch, nullptr, ""},                                // SearchStart
    {89, nullptr, HandleSearchInput, ""},                         // SearchWords
    {90, ShowSearchResults, HandleSearchResultsInput, "search"},  // Search
    {91, ShowFollowing, HandleFollowingInput, "following"},       // Following
    {92, nullptr, HandleFollowAskInput, ""},                      // FollowingAsk
    {93, ShowHeldMessage, HandleHeldMessageKey, ""},              // Held
    {94, nullptr, HandleRejectReason, ""},                        // HeldReason
    {95, nullptr, HandleSysopGroups, ""},                         // SysopGroups
    {96, ShowDailyQuiz, nullptr, ""},                             // Quiz
    {97, nullptr, HandleQuizAnswerInput, ""},                     // QuizAnswer
    {98, ShowLeagueTable, nullptr, ""},                           // League
    {99, ShowBoardGamesList, nullptr, "boards"},                  // Boards
    {100, nullptr, HandleBoardGamesPromptInput, ""},              // BoardsPrompt
    {101, ShowBoardGame, HandleBoardMoveInput, "boards"},         // BoardsGame
    {102, ShowKingdomsEntry, HandleKingdomsMenuInput, ""},        // Kingdoms
    {103, ShowKingdomsStatus, nullptr, ""},                       // KingdomsStatus
    {104, nullptr, HandleKingdomsPromptInput, ""},                // KingdomsPrompt
    {105, ShowHangman, HandleHangmanInput, ""},                   // Hangman
    {106, nullptr, HandleHangmanAfterGameInput, ""},              // HangmanAfter
    {107, ShowAdventureList, nullptr, ""},                        // Adventures
    {108, nullptr, HandleAdventurePickInput, ""},                 // AdventuresPick
    {109, nullptr, HandleAdventurePlayInput, ""},                 // AdventuresPlay
    {110, nullptr, HandleTerminalPick, ""},                       // TerminalPick
    {111, nullptr, HandleSysopChatInput, ""},                     // SysopChat
    {112, ShowLinkedBoards, LinkedBoardsInput, "orvlink"},        // Orvlink
    {113, nullptr, LinkedBoardPickInput, ""},                     // OrvlinkPrompt
    {114, ShowVisitAway, VisitAwayInput, ""},                     // OrvlinkVisit
    {115, nullptr, nullptr, ""},                                  // (never entered)
};

constexpr bool RowsInStateOrder() {
    int64_t i = 0;
    for (const auto& row : kScreenRows)
        if (row.state != i++) return false;
    return i == kScreenStates;
}
static_assert(RowsInStateOrder(), "one screen row per state, in order");
}  // namespace

void FillScreenTable() {
    for (const auto& row : kScreenRows) {
        ScreenTable[row.state].show = row.show;
        ScreenTable[row.state].input = row.input;
    }
}

void FillHelpTopics() {
    for (const auto& row : kScreenRows) ScreenTable[row.state].help = row.help;
}

void InitNodeTable() {
    ClearNodeTable();
    FillScreenTable();
}
