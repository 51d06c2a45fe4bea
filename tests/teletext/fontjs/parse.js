// Parses a font with opentype.js and prints its family name, glyph count and U+1FB00's outline
// as SVG path data, one per line.
const opentype = require('opentype.js');
const font = opentype.loadSync(process.argv[2]);
const glyph = font.charToGlyph(String.fromCodePoint(0x1fb00));
console.log(font.names.fontFamily.en);
console.log(font.glyphs.length);
console.log(glyph.index + ' ' + glyph.getPath(0, 0, 1000).toPathData());
