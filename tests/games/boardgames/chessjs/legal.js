// For each FEN line of the file: chess.js's legal moves in SAN, sorted, joined by spaces.
const fs = require('fs');
const { Chess } = require('chess.js');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
const out = [];
for (const fen of lines) {
  const game = new Chess(fen, { skipValidation: true });
  out.push(game.moves().sort().join(' '));
}
process.stdout.write(out.join('\n') + '\n');
