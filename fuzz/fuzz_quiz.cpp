// Quiz files as the board reads them: the byte-order mark, the lines and their fields, then the
// day's question on the quiz screen, an answer and the result.
#include "core/database.h"
#include "core/screen_states.h"
#include "fuzz_board.h"
#include "games/league/league.h"
#include "games/quiz/quiz_days.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBoard& board = Board();
    static const bool tables = [] {
        SetUpQuizAndLeague();
        return true;
    }();
    (void)tables;
    QuizLeagueSettings.quizFile = WriteInput("quiz.txt", data, size);
    ForgetQuizQuestions();
    ExecSql("DELETE FROM quiz_answers");
    QuizQuestion q;
    for (int64_t day : {-1, 0, 1, 1000}) QuizQuestionOfDay(day, q);
    Node& node = FreshNode(kConnRaw, "raw");
    node.userId = board.member;
    node.handle = "Fuzzer";
    GoToState(node, kStateQuiz);
    if (node.state == kStateQuizAnswer) ScreenTable[kStateQuizAnswer].input(node, "b");
    StepNode(node, 2);
    return 0;
}
