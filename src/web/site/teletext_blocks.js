// The teletext canvas renderer's block store: each distinct cell of a frame, as drawn, kept
// as pixels so a redraw copies cells instead of painting them again.

// Widths and ink of characters by font, kept between draws: most fit their cell as they are,
// and then neither the squeeze nor a clip (both slow on a software canvas) is needed. Measured
// on the block store's canvas, which holds the font the last block needed.
var TT_WIDTHS = {}, TT_INK = {};
function ttMeasure(font, ch) {
  var a = ttBlocks(false).ctx;
  if (a.ttFont !== font) { a.font = font; a.ttFont = font; }
  return a.measureText(ch);
}
function ttFits(font, ch) {
  var known = TT_WIDTHS[font] || (TT_WIDTHS[font] = {});
  if (known[ch] === undefined) known[ch] = ttMeasure(font, ch).width <= 12;
  return known[ch];
}
// Whether a character's ink stays inside its cell when drawn unclipped: then the cell's
// pixels are all its own and can come from the block store.
function ttInside(font, ch) {
  var known = TT_INK[font] || (TT_INK[font] = {});
  if (known[ch] === undefined) {
    var m = ttMeasure(font, ch);
    known[ch] = m.actualBoundingBoxLeft <= 0 && m.actualBoundingBoxRight <= 12 &&
                m.actualBoundingBoxAscent <= 1;
  }
  return known[ch];
}

// Each distinct cell as drawn (its background, then its mosaic, DRCS, G3, character or piece
// of a proportional run) is painted once on a canvas of its own, read back into `px`, and
// copied from there on every draw after. A block's key is everything that decides its pixels,
// so an edited or another page finds its own blocks; the store starts afresh when it is full.
var TT_SLOTS_ACROSS = 64, TT_SLOTS = 64 * 64, TT_STORE = null;
function ttBlocks(afresh) {
  if (!TT_STORE) {
    var cv = document.createElement('canvas');
    cv.width = 12 * TT_SLOTS_ACROSS;
    cv.height = 20 * (TT_SLOTS / TT_SLOTS_ACROSS);
    var ctx = cv.getContext('2d');
    ctx.textBaseline = 'top';
    TT_STORE = {canvas: cv, ctx: ctx, slots: new Map(), used: 0, epoch: 0, frame: null,
                px: new Uint32Array(TT_SLOTS * 240)};
  }
  if (afresh) {
    TT_STORE.slots.clear();
    TT_STORE.used = 0;
    TT_STORE.full = false;
    TT_STORE.epoch++;
  }
  return TT_STORE;
}

// The next free slot; when there is none the store is marked full, and the frame that asked
// is walked again on an empty store.
function ttSlot(store) {
  if (store.used < TT_SLOTS) return store.used++;
  store.full = true;
  return 0;
}

// A colour of the page ('#rgb' or '#rrggbb') as the pixel the canvas paints for it, or -1.
var TT_PIXEL = {}, TT_PIXEL_BYTES = new Uint8Array(4);
var TT_PIXEL_WORD = new Uint32Array(TT_PIXEL_BYTES.buffer);
function ttPixel(colour) {
  var known = TT_PIXEL[colour];
  if (known !== undefined) return known;
  var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour), v = -1;
  if (m) {
    var h = m[1].length === 3 ? m[1].replace(/./g, '$&$&') : m[1];
    for (var i = 0; i < 3; i++) TT_PIXEL_BYTES[i] = parseInt(h.substr(i * 2, 2), 16);
    TT_PIXEL_BYTES[3] = 255;
    v = TT_PIXEL_WORD[0];
  }
  return (TT_PIXEL[colour] = v);
}

// Fills a block of plain background or single-height sextants straight into the store's
// pixels (whole-pixel rectangles of one colour each); false when a colour isn't one it knows.
function ttFillBlock(px, at, b) {
  var back = ttPixel(b.cb), fore = b.kind === 1 ? ttPixel(b.cf) : 0;
  if (back === -1 || fore === -1) return false;
  px.fill(back, at, at + 240);
  if (b.kind !== 1) return true;
  var ys = [0, 7, 14, 20], xs = [0, 6, 12], bits = [1, 2, 4, 8, 16, 64];
  for (var k = 0; k < 6; k++) {
    if (!(b.v & bits[k])) continue;
    var x0 = xs[k & 1], x1 = xs[(k & 1) + 1], y0 = ys[k >> 1], y1 = ys[(k >> 1) + 1];
    if (b.sep) { x0++; x1--; y0++; y1--; }
    for (var y = y0; y < y1; y++) px.fill(fore, at + y * 12 + x0, at + y * 12 + x1);
  }
  return true;
}

// Paints one block at (x, y) on the store's canvas, as the cell itself would be painted.
function ttPaintBlock(a, x, y, b) {
  if (b.font && a.ttFont !== b.font) { a.font = b.font; a.ttFont = b.font; }
  var top = y - b.off;
  a.fillStyle = b.cb;
  a.fillRect(x, y, 12, 20);
  if (b.kind === 1) {
    a.fillStyle = b.cf;
    ttMosaic(a, x, y, b.v, b.sep, y, false);
  } else if (b.kind === 2) {
    ttClip(a, x, y, 12, 20);
    a.fillStyle = b.cf;
    if (b.g3 !== undefined) ttG3(a, x, b.g3, top, b.dbl, b.cf);
    else if (b.drcs) ttDrcs(a, x, b.drcs, top, b.dbl);
    else ttMosaic(a, x, y, b.v, b.sep, top, b.dbl);
    a.restore();
  } else if (b.kind === 3 || b.kind === 4) {
    a.fillStyle = b.cf;
    if (b.und) a.fillRect(x, y + 18, 12, 2);
    // What hangs below a character would land on the slot under it.
    ttClip(a, x, y, 12, 20);
    if (b.kind === 3) a.fillText(b.ch, x, y + 1);
    else ttText(a, b.ch, x, top, 12, b.dbl);
    a.restore();
  }
}

// Puts the frame on the canvas: the new blocks painted and read back, then every cell whose
// slot changed since the last frame copied in, and the whole frame put at once.
function ttPutFrame(store, ctx, W, steps, missing, screenSlot) {
  // New blocks are painted on the store's canvas and read back together, 240 pixels a slot.
  var painted = [], runs = [];
  for (var n = 0; n < missing.length; n++) {
    var b = missing[n];
    if (b.kind === 5) {
      runs.push(b);
      continue;
    }
    if ((b.kind === 0 || b.kind === 1) && ttFillBlock(store.px, b.slot * 240, b)) continue;
    var across = b.slot % TT_SLOTS_ACROSS, down = Math.floor(b.slot / TT_SLOTS_ACROSS);
    ttPaintBlock(store.ctx, across * 12, down * 20, b);
    painted.push(b.slot);
  }
  if (painted.length) {
    var r0 = Math.floor(Math.min.apply(null, painted) / TT_SLOTS_ACROSS);
    var r1 = Math.floor(Math.max.apply(null, painted) / TT_SLOTS_ACROSS), span = 12 * TT_SLOTS_ACROSS;
    var read = store.ctx.getImageData(0, r0 * 20, span, (r1 - r0 + 1) * 20);
    var got = new Uint32Array(read.data.buffer);
    for (var m2 = 0; m2 < painted.length; m2++) {
      var sl = painted[m2], at = sl * 240;
      var from = (Math.floor(sl / TT_SLOTS_ACROSS) - r0) * 20 * span + (sl % TT_SLOTS_ACROSS) * 12;
      for (var yy = 0; yy < 20; yy++, from += span)
        for (var xx = 0; xx < 12; xx++) store.px[at++] = got[from + xx];
    }
  }
  if (runs.length) ttPaintRuns(store, runs);
  // The frame is put together in memory from the blocks and put on the canvas at once; the
  // columns no cell covers keep the screen colour. The frame is kept, with the slot each cell
  // of it shows, so a redraw copies only the cells that changed (a flash, an edit).
  if (!store.frame || store.frame.width !== W || store.frame.height !== 500 ||
      store.frameOf !== store.epoch || store.frameScreen !== screenSlot) {
    if (!store.frame || store.frame.width !== W || store.frame.height !== 500)
      store.frame = ctx.createImageData(W, 500);
    store.shown = new Int32Array(25 * W / 12).fill(-1);
    store.frameOf = store.epoch;
    store.frameScreen = screenSlot;
    new Uint32Array(store.frame.data.buffer).fill(store.px[screenSlot * 240]);
  }
  var frame = new Uint32Array(store.frame.data.buffer), px32 = store.px, shownSlot = store.shown;
  for (var q = 0; q < steps.length; q += 3) {
    var slot = steps[q];
    if (slot < 0) continue;
    var cell = (steps[q + 2] / 20) * (W / 12) + steps[q + 1] / 12;
    if (shownSlot[cell] === slot) continue;
    shownSlot[cell] = slot;
    var src = slot * 240, dst = steps[q + 2] * W + steps[q + 1];
    for (var yy2 = 0; yy2 < 20; yy2++, dst += W - 12)
      for (var xx2 = 0; xx2 < 12; xx2++) frame[dst++] = px32[src++];
  }
  ctx.putImageData(store.frame, 0, 0);
}

// Paints proportional runs, one under the other on a canvas of their own as they would be
// painted on the page (their cells' backgrounds, then the text clipped to them), and keeps
// each cell of each as a block in its slot.
function ttPaintRuns(store, runs) {
  if (!store.runs) store.runs = document.createElement('canvas').getContext('2d');
  var r = store.runs, cv = r.canvas, width = 12 * 72;
  cv.width = width;
  cv.height = 20 * runs.length;
  r.textBaseline = 'top';
  var font = null;
  for (var i = 0; i < runs.length; i++) {
    var run = runs[i], y = 20 * i;
    for (var c = 0; c < run.bgs.length; c++) {
      r.fillStyle = run.bgs[c];
      r.fillRect(c * 12, y, 12, 20);
    }
    if (run.font !== font) { r.font = run.font; font = run.font; }
    ttClip(r, 0, y, run.w, 20);
    r.fillStyle = run.fg;
    ttText(r, run.text, 1, y - (run.y - run.top), run.w - 2, run.dbl);
    r.restore();
  }
  var got = new Uint32Array(r.getImageData(0, 0, width, cv.height).data.buffer);
  for (var k = 0; k < runs.length; k++) {
    for (var n = 0; n < runs[k].slots.length; n++) {
      var at = runs[k].slots[n] * 240, from = k * 20 * width + n * 12;
      for (var yy = 0; yy < 20; yy++, from += width)
        for (var xx = 0; xx < 12; xx++) store.px[at++] = got[from + xx];
    }
  }
}
