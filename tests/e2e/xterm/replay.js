// Replays a byte file a caller received (telnet commands still in it) through a headless
// xterm of the given size and prints every cell of the screen as one JSON line a row:
// [[char, fgMode, fg, bgMode, bg, blink, bold], ...]. Modes: "d" default, "p" palette, "r" RGB.
// Usage: node replay.js FILE COLUMNS ROWS [latin1]
// With latin1 the bytes are taken as single characters (a CP437 caller's bytes are checked
// by value, not drawn).
"use strict";
const fs = require("fs");
const { Terminal } = require("@xterm/headless");

function withoutTelnet(bytes) {
  const out = [];
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b !== 255 || i + 1 >= bytes.length) { out.push(b); continue; }
    const verb = bytes[i + 1];
    if (verb === 255) { out.push(255); i += 1; }
    else if (verb === 250) {
      let j = i + 2;
      while (j + 1 < bytes.length && !(bytes[j] === 255 && bytes[j + 1] === 240)) j++;
      i = j + 1;
    } else if (verb >= 251) i += 2;
    else i += 1;
  }
  return Buffer.from(out);
}

const [file, cols, rows, mode] = process.argv.slice(2);
const term = new Terminal({ cols: Number(cols), rows: Number(rows), allowProposedApi: true });
const data = withoutTelnet(fs.readFileSync(file));
const text = mode === "latin1" ? data.toString("latin1") : data.toString("utf8");
term.write(text, () => {
  const buffer = term.buffer.active;
  const cell = buffer.getNullCell();
  const modeOf = (def, pal, rgb) => (def ? "d" : pal ? "p" : rgb ? "r" : "?");
  for (let y = 0; y < term.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; x < term.cols; x++) {
      line.getCell(x, cell);
      row.push([cell.getChars() || " ",
                modeOf(cell.isFgDefault(), cell.isFgPalette(), cell.isFgRGB()), cell.getFgColor(),
                modeOf(cell.isBgDefault(), cell.isBgPalette(), cell.isBgRGB()), cell.getBgColor(),
                cell.isBlink() ? 1 : 0, cell.isBold() ? 1 : 0]);
    }
    process.stdout.write(JSON.stringify(row) + "\n");
  }
});
