// chess.js's perft of a FEN to a depth, and the milliseconds it took: "nodes ms".
const { Chess } = require('chess.js');
const game = new Chess(process.argv[2]);
const depth = Number(process.argv[3]);
const start = process.hrtime.bigint();
const nodes = game.perft(depth);
const ms = Number(process.hrtime.bigint() - start) / 1e6;
process.stdout.write(nodes + ' ' + ms.toFixed(1) + '\n');
