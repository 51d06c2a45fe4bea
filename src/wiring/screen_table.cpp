// The ScreenTable's rows: for every screen state 0..115 its show function, its input function
// and its help topic (help/<topic>.txt). At most one row per state, in state order.
// Invariants: rows in rising state order below 116 (checked at compile time); a state without a
// row has no show, no input and no help; GoToState is the only caller of show entries and
// DeliverInput the only caller of input entries.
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
// One screen state's entry, copied into ScreenTable in two parts: FillScreenTable takes show and
// input, FillHelpTopics takes help. The row names its own state, so its place in the array means
// nothing to the copying and a state can be left out without a filler row.
struct ScreenRow {
    // Used directly as the index into ScreenTable by both fill functions, so it must lie from 0 to
    // kScreenStates - 1. RowsInStateOrder proves that for each row at compile time, and neither
    // fill function checks it again.
    int64_t state;
    // Null where entering the state draws nothing through the table. kStateLoginPassword is such a
    // state: it has only an input function, while kStateLogin before it has both.
    ShowFunction show;
    // Null where the state takes no input through the table, as with kStateAfterLogin, which only
    // shows. One function may serve several states: HandleVaridadaInput stands in two rows, and so
    // does HandleZuraviradSectorInput, so a change to either reaches both of its screens.
    InputFunction input;
    // A string literal, so the pointer stays good for the whole run. A state without a topic has
    // "" here, not null; keep to that in new rows. Related states may share a topic, as
    // kStateAreas and kStateAreasMenu share "areas".
    const char* help;
};

// States 13, 40 and 115 are never entered, so they have no row; 42 (Transfer) and 60
// (Passthrough) are set directly by their owners with input off, so theirs do nothing.
constexpr ScreenRow kScreenRows[] = {
    {kStatePause, nullptr, ResumeAfterKey, ""},
    {kStateDetect, ShowConnectScreen, HandleProbeReply, ""},
    {kStateLogin, ShowLoginPrompt, HandleLoginHandle, ""},
    {kStateLoginPassword, nullptr, HandleLoginPassword, ""},
    {kStateJoinHandle, ShowJoinScreen, HandleJoinHandle, ""},
    {kStateJoinPassword, nullptr, HandleJoinPassword, ""},
    {kStateJoinPasswordAgain, nullptr, HandleJoinPasswordAgain, ""},
    {kStateJoinLocation, nullptr, HandleJoinLocation, ""},
    {kStateJoinCharset, nullptr, HandleJoinCharset, ""},
    {kStateAfterLogin, ShowAfterLogin, nullptr, ""},
    {kStateMainMenu, ShowMainMenu, HandleMainMenuKey, ""},
    {kStatePager, ShowPagerPage, HandlePagerKey, ""},
    {kStateLogOff, ShowLogOffQuestion, HandleLogOffAnswer, ""},
    {kStateTeletext, ShowPageViewer, PageViewerInput, ""},
    {kStateAreas, ShowAreaList, HandleAreaListInput, "areas"},
    {kStateAreasMenu, ShowAreaMenu, HandleAreaMenuInput, "areas"},
    {kStateReader, ShowMessage, HandleReaderKey, "reader"},
    {kStateReaderJump, nullptr, HandleJumpInput, ""},
    {kStatePostTo, nullptr, HandlePostToInput, ""},
    {kStatePostSubject, nullptr, HandlePostSubjectInput, ""},
    {kStateLineEditor, nullptr, HandleLineEditorInput, ""},
    {kStateFullScreenEditor, nullptr, HandleFullScreenEditorKey, ""},
    {kStateNewScan, ShowNewScan, nullptr, ""},
    {kStateMail, ShowMailbox, HandleMailboxInput, "mail"},
    {kStateMailRead, ShowMail, HandleMailInput, "mail"},
    {kStateMailTo, nullptr, HandleSendToInput, ""},
    {kStateMailSubject, nullptr, HandleMailSubjectInput, ""},
    {kStateTeleconference, ShowTeleconference, HandleTeleconferenceInput, ""},
    {kStatePageNode, ShowPageNode, HandlePageTargetInput, ""},
    {kStatePageMessage, nullptr, HandlePageMessageInput, ""},
    {kStateOneliners, ShowOneliners, HandleOnelinersInput, "oneliners"},
    {kStateOnelinersText, nullptr, HandleOnelinerTextInput, ""},
    {kStatePolls, ShowPolls, HandlePollsInput, "polls"},
    {kStatePollsVote, ShowPoll, HandlePollInput, "polls"},
    {kStatePollsQuestion, nullptr, HandlePollQuestionInput, ""},
    {kStatePollsAnswer, nullptr, HandlePollAnswerInput, ""},
    {kStateBulletins, ShowBulletins, HandleBulletinPick, ""},
    {kStateFiles, ShowFileAreas, HandleFileAreaChoice, "files"},
    {kStateFilesList, ShowFileList, HandleFileListInput, "files"},
    {kStateFilesDownload, nullptr, HandleDownloadChoice, ""},
    {kStateTransfer, nullptr, nullptr, ""},
    {kStateFilesUploadName, nullptr, HandleUploadName, ""},
    {kStateFilesUploadDesc, nullptr, HandleUploadDescription, ""},
    {kStateFilesUploadProtocol, nullptr, HandleUploadProtocol, ""},
    {kStateQwk, ShowOfflineMail, HandleOfflineMailKey, "qwk"},
    {kStateQwkDownload, nullptr, HandleQwkDownloadChoice, ""},
    {kStateQwkUpload, nullptr, HandleRepUploadChoice, ""},
    {kStateDoors, ShowGamesMenu, HandleGamesMenuInput, "doors"},
    {kStateDoor, nullptr, ForwardKeyToDoor, ""},
    {kStateGuessNumber, ShowGuessGame, HandleGuessInput, ""},
    {kStateVaridada, ShowVaridadaEntry, HandleVaridadaInput, ""},
    {kStateVaridadaVillage, ShowVaridadaVillage, HandleVaridadaInput, ""},
    {kStateGridRunners, ShowGridRunnersRoom, HandleGridRunnersInput, ""},
    {kStateDaruvived, ShowDaruvivedRoom, HandleDaruvivedInput, ""},
    {kStateZuravirad, ShowZuraviradEntry, HandleZuraviradSectorInput, ""},
    {kStateZuraviradSector, ShowZuraviradSector, HandleZuraviradSectorInput, ""},
    {kStateZuraviradPrompt, nullptr, HandleZuraviradPromptInput, ""},
    {kStateOtherBoards, ShowOtherBoards, HandleOtherBoardChoice, ""},
    {kStatePassthrough, nullptr, nullptr, ""},
    {kStateSettings, ShowYourSettings, HandleSettingsKey, "settings"},
    {kStateSettingsPassword, nullptr, HandleCurrentPassword, ""},
    {kStateSettingsNewPassword, nullptr, HandleChangedPassword, ""},
    {kStateSettingsLocation, nullptr, HandleLocationSetting, ""},
    {kStateSettingsSignature, nullptr, HandleSignatureSetting, ""},
    {kStateSshKeys, ShowSshKeys, HandleSshKeyInput, ""},
    {kStateThread, ShowThread, HandleThreadPick, ""},
    {kStateReaction, nullptr, HandleReactionInput, ""},
    {kStateEvents, ShowEvents, HandleEventsInput, "events"},
    {kStateEventsDay, nullptr, HandleEventDayInput, ""},
    {kStateEventsTime, nullptr, HandleEventTimeInput, ""},
    {kStateEventsTitle, nullptr, HandleEventTitleInput, ""},
    {kStateEventsPlace, nullptr, HandleEventPlaceInput, ""},
    {kStateEventsDelete, nullptr, HandleEventDeleteInput, ""},
    {kStateSettingsBaud, nullptr, HandleModemSpeed, ""},
    {kStateSysopMenu, ShowSysopMenu, HandleSysopMenuKey, ""},
    {kStateSysopUser, nullptr, HandleSysopUserLookup, ""},
    {kStateSysopUserEdit, nullptr, HandleSysopUserEditKey, ""},
    {kStateSysopUserValue, nullptr, HandleSysopPromptAnswer, ""},
    {kStateSysopBroadcast, nullptr, HandleSysopBroadcast, ""},
    {kStateSysopKick, nullptr, HandleSysopKick, ""},
    {kStatePageEditPick, nullptr, TakePageToEdit, ""},
    {kStatePageEditor, nullptr, PageEditorInput, ""},
    {kStatePageEditPrompt, nullptr, PageEditorPromptInput, ""},
    {kStateDrcsEditor, nullptr, DrcsEditorInput, ""},
    {kStateAnsiArt, ShowArtDrawing, ArtDrawingInput, ""},
    {kStateAnsiArtPrompt, nullptr, ArtMenuInput, ""},
    {kStateSearchStart, ShowSearch, nullptr, ""},
    {kStateSearchWords, nullptr, HandleSearchInput, ""},
    {kStateSearch, ShowSearchResults, HandleSearchResultsInput, "search"},
    {kStateFollowing, ShowFollowing, HandleFollowingInput, "following"},
    {kStateFollowingAsk, nullptr, HandleFollowAskInput, ""},
    {kStateHeld, ShowHeldMessage, HandleHeldMessageKey, ""},
    {kStateHeldReason, nullptr, HandleRejectReason, ""},
    {kStateSysopGroups, nullptr, HandleSysopGroups, ""},
    {kStateQuiz, ShowDailyQuiz, nullptr, ""},
    {kStateQuizAnswer, nullptr, HandleQuizAnswerInput, ""},
    {kStateLeague, ShowLeagueTable, nullptr, ""},
    {kStateBoards, ShowBoardGamesList, nullptr, "boards"},
    {kStateBoardsPrompt, nullptr, HandleBoardGamesPromptInput, ""},
    {kStateBoardsGame, ShowBoardGame, HandleBoardMoveInput, "boards"},
    {kStateKingdoms, ShowKingdomsEntry, HandleKingdomsMenuInput, ""},
    {kStateKingdomsStatus, ShowKingdomsStatus, nullptr, ""},
    {kStateKingdomsPrompt, nullptr, HandleKingdomsPromptInput, ""},
    {kStateHangman, ShowHangman, HandleHangmanInput, ""},
    {kStateHangmanAfter, nullptr, HandleHangmanAfterGameInput, ""},
    {kStateAdventures, ShowAdventureList, nullptr, ""},
    {kStateAdventuresPick, nullptr, HandleAdventurePickInput, ""},
    {kStateAdventuresPlay, nullptr, HandleAdventurePlayInput, ""},
    {kStateTerminalPick, nullptr, HandleTerminalPick, ""},
    {kStateSysopChat, nullptr, HandleSysopChatInput, ""},
    {kStateOrvlink, ShowLinkedBoards, LinkedBoardsInput, "orvlink"},
    {kStateOrvlinkPrompt, nullptr, LinkedBoardPickInput, ""},
    {kStateOrvlinkVisit, ShowVisitAway, VisitAwayInput, ""},
};

// Walks the rows once, remembering the state before. Requiring each state to be greater than the
// last rules out both a wrong order and a duplicate: with states 4, 5, 5 the third row finds last
// at 5, and 5 <= 5 gives false. It is constexpr, as kScreenRows is, so the static_assert below can
// run it while compiling.
constexpr bool RowsInStateOrder() {
    // One below the lowest state, so that a first row for state 0 passes (0 <= -1 is false) while
    // a negative state is refused.
    int64_t last = -1;
    for (const auto& row : kScreenRows) {
        // The second test keeps the fill functions inside ScreenTable. With 116 states, 115 would
        // pass and 116 would fail. It is needed besides the order test, since rising states could
        // still run past the end.
        if (row.state <= last || row.state >= kScreenStates) return false;
        last = row.state;
    }
    return true;
}
// A misplaced, repeated or out-of-range row stops the build here. Without this, a repeated state
// would compile and the later row would silently replace the earlier one's functions, and a state
// past the end would be written outside the table. A new row therefore goes in at its state's
// place, not at the end of the list.
static_assert(RowsInStateOrder(), "at most one screen row per state, in order");

// Writes the show and input functions and leaves help alone. Only states with a row are touched;
// nulls in a row are copied like any other value, so they replace whatever the entry held. Entries
// for states without a row keep what they had before.
void FillScreenTable() {
    for (const auto& row : kScreenRows) {
        // Indexed by the row's state, not by its position, because the gaps make the two drift
        // apart. kStateTransfer is state 42 but sits at position 40, counting from 0, as states 13
        // and 40 have no row before it.
        ScreenTable[row.state].show = row.show;
        ScreenTable[row.state].input = row.input;
    }
}
}  // namespace

// Fills the third column separately, from the same rows. InitNodeTable doesn't call it, so a
// start-up that wants help topics must call it as well. It reads nothing that FillScreenTable
// sets, and running it again writes the same values.
void FillHelpTopics() {
    for (const auto& row : kScreenRows) ScreenTable[row.state].help = row.help;
}

// Makes the table ready for GoToState and DeliverInput, which find a state's functions there, so
// it has to run before either is used. Help topics are not part of it.
void InitNodeTable() {
    ClearNodeTable();
    // Filled after the clearing, so that nothing ClearNodeTable resets can undo the functions set
    // here. Keep this order.
    FillScreenTable();
}
