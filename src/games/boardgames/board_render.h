// Drawing a chess or draughts game for a caller: the board in truecolour squares with the
// pieces as glyphs (UTF-8 nodes) or letters, and the last seven move pairs beside it.
#pragma once
#include <string>

#include "core/node.h"
#include "games/boardgames/board_games.h"

// The eight board rows, each followed by its piece of the move column, and the file letters;
// flipped puts rank 1 at the top and file h on the left.
void RenderBoard(Node& node, const ChessGameRow& game, bool flipped);
// The same lines as text, for the node's character set (RenderBoard prints them).
std::string BoardRenderText(const ChessGameRow& game, bool flipped, bool utf8);
