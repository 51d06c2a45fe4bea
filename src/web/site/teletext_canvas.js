// The teletext canvas renderer: draw() paints the subpage in `data` (page JSON) on the canvas
// `tt`, honouring `reveal` and `flashOn`, which the including page declares. Level 1 spacing
// attributes and mosaics, and the Level 2.5 colour table, row colours, panels and enhancements.
var TT_G0_CODES = [0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E];
var TT_ENGLISH = {
  0x23: '\u00A3', 0x5B: '\u2190', 0x5C: '\u00BD', 0x5D: '\u2192', 0x5E: '\u2191', 0x5F: '#',
  0x60: '\u2014', 0x7B: '\u00BC', 0x7C: '\u2016', 0x7D: '\u00BE', 0x7E: '\u00F7', 0x7F: '\u25A0'
};
var TT_COLOURS = ['#000', '#f00', '#0f0', '#ff0', '#00f', '#f0f', '#0ff', '#fff'];
var TT_MONO = '"DejaVu Sans Mono","Courier New",monospace';
var TT_PROP = '"DejaVu Sans",Verdana,Arial,sans-serif';
var TT_STROKES = {
  0x40: 'lrU', 0x41: 'lrD', 0x42: 'udR', 0x43: 'udL', 0x4C: 'udLR', 0x50: 'ud', 0x51: 'lr',
  0x52: 'rd', 0x53: 'ld', 0x54: 'ur', 0x55: 'ul', 0x56: 'udr', 0x57: 'udl', 0x58: 'lrd',
  0x59: 'lru', 0x5A: 'udlr'
};
var TT_LINES = {
  0x44: '.5,0 0,.5 .5,1', 0x45: '.5,0 1,.5 .5,1', 0x46: '0,.5 .5,1 1,.5', 0x47: '0,.5 .5,0 1,.5',
  0x48: '.5,0 0,.5', 0x49: '.5,0 1,.5', 0x4A: '0,.5 .5,1', 0x4B: '1,.5 .5,1'
};
var TT_SHAPES = {
  0x20: '.5,1 0,1 0,.667', 0x21: '1,1 0,1 0,.667', 0x22: '.5,1 0,1 0,.333',
  0x23: '1,1 0,1 0,.333', 0x24: '0,0 .5,1 0,1', 0x25: '0,0 0,1 1,1',
  0x26: '.5,0 1,0 1,1 0,1 0,.333', 0x27: '1,0 1,1 0,1 0,.333', 0x28: '.5,0 1,0 1,1 0,1 0,.667',
  0x29: '1,0 1,1 0,1 0,.667', 0x2A: '.5,0 1,0 1,1 0,1', 0x2B: '1,.333 1,1 0,1 0,.667',
  0x2C: '0,0 1,0 .5,.5;1,0 1,1 .5,.5;0,1 1,1 .5,.5', 0x2D: '0,0 .5,.5 0,1;0,1 1,1 .5,.5;1,0 1,1 .5,.5',
  0x2E: '.125,0 .25,0 .25,1 .125,1', 0x30: '1,.667 1,1 .5,1', 0x31: '1,.667 1,1 0,1',
  0x32: '1,.333 1,1 .5,1', 0x33: '1,.333 1,1 0,1', 0x34: '1,0 1,1 .5,1', 0x35: '1,0 1,1 0,1',
  0x36: '0,0 .5,0 1,.333 1,1 0,1', 0x37: '0,0 1,.333 1,1 0,1', 0x38: '0,0 .5,0 1,.667 1,1 0,1',
  0x39: '0,0 1,.667 1,1 0,1', 0x3A: '0,0 .5,0 1,1 0,1', 0x3B: '1,.667 1,1 0,1 0,.333',
  0x3C: '0,0 1,0 .5,.5;0,0 .5,.5 0,1;0,1 1,1 .5,.5', 0x3D: '0,0 .5,.5 0,1;0,0 1,0 .5,.5;1,0 1,1 .5,.5',
  0x3E: '.75,0 .875,0 .875,1 .75,1', 0x60: '0,0 1,0 1,1 .5,1 0,.667', 0x61: '0,0 1,0 1,1 0,.667',
  0x62: '0,0 1,0 1,1 .5,1 0,.333', 0x63: '0,0 1,0 1,1 0,.333', 0x64: '0,0 1,0 1,1 .5,1',
  0x65: '0,0 1,0 1,1', 0x66: '0,0 .5,0 0,.333', 0x67: '0,0 1,0 0,.333', 0x68: '0,0 .5,0 0,.667',
  0x69: '0,0 1,0 0,.667', 0x6A: '0,0 .5,0 0,1', 0x6B: '0,0 1,0 1,.333 0,.667',
  0x6C: '0,0 .5,.5 0,1', 0x6D: '0,0 1,0 .5,.5', 0x70: '0,0 1,0 1,.667 .5,1 0,1',
  0x71: '0,0 1,0 1,.667 0,1', 0x72: '0,0 1,0 1,.333 .5,1 0,1', 0x73: '0,0 1,0 1,.333 0,1',
  0x74: '0,0 1,0 .5,1 0,1', 0x75: '0,0 1,0 0,1', 0x76: '.5,0 1,0 1,.333', 0x77: '0,0 1,0 1,.333',
  0x78: '.5,0 1,0 1,.667', 0x79: '0,0 1,0 1,.667', 0x7A: '.5,0 1,0 1,1',
  0x7B: '0,0 1,0 1,.667 0,.333', 0x7C: '1,0 1,1 .5,.5', 0x7D: '0,1 1,1 .5,.5'
};
var TT_G3_CHARS = {0x2F: '\u2592', 0x5B: '\u2B62', 0x5C: '\u2B60', 0x5D: '\u2B61', 0x5E: '\u2B63',
                   0x5F: '\u00A0'};

function ttPoints(text) {
  return text.split(' ').map(function (p) { return p.split(',').map(Number); });
}

// The per-column maps of one row's enhancements.
function ttRowMaps(list, row) {
  var m = {fg: {}, bg: {}, g1: {}, g3: {}, attr: {}, drcs: {}, style: {}, chr: {}};
  for (var i = 0; i < list.length; i++) {
    var e = list[i];
    if (e[0] !== row) continue;
    var c = e[1], mode = e[2], v = e[3];
    if (mode === 0x20) m.fg[c] = {v: v, flag: !!e[4]};
    else if (mode === 0x23) m.bg[c] = {v: v, flag: !!e[4]};
    else if (mode === 0x21) m.g1[c] = v;
    else if (mode === 0x22 || mode === 0x2B) m.g3[c] = v;
    else if (mode === 0x2C) m.attr[c] = v;
    else if (mode === 0x2D) m.drcs[c] = v;
    else if (mode === 0x2E) m.style[c] = v;
    else if (typeof v === 'string') m.chr[c] = v;
  }
  return m;
}

function ttClip(ctx, x, y, w, h) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
}

function ttMosaic(ctx, px, py, code, sep, top, dbl) {
  var ys = dbl ? [0, 13, 27, 40] : [0, 7, 14, 20], xs = [0, 6, 12], bits = [1, 2, 4, 8, 16, 64];
  for (var k = 0; k < 6; k++) {
    if (!(code & bits[k])) continue;
    var x0 = px + xs[k & 1], x1 = px + xs[(k & 1) + 1];
    var y0 = top + ys[k >> 1], y1 = top + ys[(k >> 1) + 1];
    if (sep) { x0++; x1--; y0++; y1--; }
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
  }
}

function ttDrcs(ctx, px, hex, top, dbl) {
  var ph = dbl ? 4 : 2;
  for (var r = 0; r < 10; r++)
    for (var half = 0; half < 2; half++) {
      var b = parseInt(hex.substr(r * 4 + half * 2, 2), 16) || 0;
      for (var bit = 0; bit < 6; bit++)
        if (b & (0x20 >> bit)) ctx.fillRect(px + half * 6 + bit, top + r * ph, 1, ph);
    }
}

function ttG3(ctx, px, code, top, dbl, fg) {
  var H = dbl ? 40 : 20, mid = top + H / 2;
  ctx.strokeStyle = fg;
  if (code === 0x3F) return ctx.fillRect(px, top, 12, H);
  var strokes = TT_STROKES[code];
  if (strokes) {
    for (var i = 0; i < strokes.length; i++) {
      var s = strokes[i], w = s === s.toUpperCase() ? 4 : 2, d = s.toLowerCase();
      if (d === 'u') ctx.fillRect(px + 6 - w / 2, top, w, H / 2 + w / 2);
      if (d === 'd') ctx.fillRect(px + 6 - w / 2, mid - w / 2, w, H / 2 + w / 2);
      if (d === 'l') ctx.fillRect(px, mid - w / 2, 6 + w / 2, w);
      if (d === 'r') ctx.fillRect(px + 6 - w / 2, mid - w / 2, 6 + w / 2, w);
    }
    return;
  }
  if (code >= 0x4D && code <= 0x4F) {
    ctx.beginPath();
    ctx.arc(px + 6, mid, code === 0x4D ? 2 : 4.5, 0, 2 * Math.PI);
    if (code === 0x4F) { ctx.lineWidth = 1.5; ctx.stroke(); } else ctx.fill();
    return;
  }
  if (TT_LINES[code]) {
    var pts = ttPoints(TT_LINES[code]);
    ctx.lineWidth = 2;
    ctx.beginPath();
    pts.forEach(function (p, j) {
      if (j) ctx.lineTo(px + p[0] * 12, top + p[1] * H); else ctx.moveTo(px + p[0] * 12, top + p[1] * H);
    });
    ctx.stroke();
    return;
  }
  if (TT_SHAPES[code]) {
    TT_SHAPES[code].split(';').forEach(function (poly) {
      ctx.beginPath();
      ttPoints(poly).forEach(function (p, j) {
        if (j) ctx.lineTo(px + p[0] * 12, top + p[1] * H); else ctx.moveTo(px + p[0] * 12, top + p[1] * H);
      });
      ctx.closePath();
      ctx.fill();
    });
    return;
  }
  if (TT_G3_CHARS[code]) {
    ctx.font = 'bold 18px ' + TT_MONO;
    ctx.translate(0, top);
    if (dbl) ctx.scale(1, 2);
    ctx.fillText(TT_G3_CHARS[code], px, 1, 12);
  }
}

// Text from the top of the (double) cell, stretched to twice its height in double height.
function ttText(ctx, text, x, top, width, dbl) {
  ctx.translate(0, top);
  if (dbl) ctx.scale(1, 2);
  ctx.fillText(text, x, 1, width);
}

function draw() {
  if (!data) return;
  var cv = document.getElementById('tt'), ctx = cv.getContext('2d');
  var raw = atob(data.cells || ''), cells = [];
  for (var i = 0; i < 1000; i++) cells.push(i < raw.length ? raw.charCodeAt(i) & 127 : 32);
  var subs = Object.assign({}, TT_ENGLISH);
  if (data.g0) {
    var g = Array.from(data.g0);
    for (var k = 0; k < 13 && k < g.length; k++) subs[TT_G0_CODES[k]] = g[k];
  }
  var clut = data.clut || TT_COLOURS, hasClut = !!data.clut, rowbg = data.rowbg || [];
  var fgr = data.fgr || 0, bgr = data.bgr || 0, enh = data.enh || [];
  var colour = function (n) { return clut[n] || '#000'; };
  var L = data.panels ? data.panels[0] || 0 : 0, R = data.panels ? data.panels[1] || 0 : 0;
  var wide = L + 40 + R;
  if (cv.width !== 12 * wide) {
    cv.width = 12 * wide;
    cv.height = 500;
    cv.style.width = Math.round(Math.min(window.innerWidth * 0.96, 1.5 * cv.width)) + 'px';
  }
  var canvasColumn = function (c) {
    if (c < 40 + R) return L + c;
    if (L > 0 && c >= 72 - L) return c - (72 - L);
    return -1;
  };
  var columns = L || R ? 72 : 40;
  var store = ttBlocks(false), steps, direct, missing, screenSlot;
  // A page whose cells don't fit in what is left of the store is walked again after it
  // starts afresh; one page's cells always fit.
  var walk = function () {
    // The frame as a list of steps in painting order: a block (its slot, where it goes), or a
    // character or proportional run painted directly (`direct`).
    steps = [];
    direct = [];
    missing = [];
    // block() puts a cell's block in the frame and says whether the store lacks it, when want()
    // says how it looks.
    var pending = -1;
    var block = function (key, px, py) {
      var slot = store.slots.get(key);
      pending = -1;
      if (slot === undefined) {
        slot = pending = ttSlot(store);
        store.slots.set(key, slot);
      }
      steps.push(slot, px, py);
      return pending >= 0;
    };
    var want = function (b) {
      b.slot = pending;
      missing.push(b);
    };
    var paint = function (step) {
      steps.push(-1 - direct.length, 0, 0);
      direct.push(step);
    };

    var screen = colour(data.screen || rowbg[0] || 0);
    if (block('b' + screen, 0, 0)) want({kind: 0, cb: screen});
    screenSlot = steps[0];
    steps.length = 0;

    function drawRow(y, s, h) {
      var rbg = rowbg[s] || 0, m = ttRowMaps(enh, s), py = y * 20;
      var fg = 7 | fgr, last = 7, bg = rbg, fgo = -1, bgo = -1, mos = false, sep = false;
      var flash = false, dbl = false, conc = false, hold = false, held = 32, heldSep = false;
      var inv = false, und = false, bold = false, ital = false, prop = false, run = null;
      var rowDouble = false;
      // A run becomes blocks of its own, one a cell, unless a character just painted directly
      // hangs into it: the run's text goes over that.
      var flush = function () {
        if (!run) return;
        if (steps[steps.length - 3] < 0) {
          paint(run);
          run = null;
          return;
        }
        var key = 'r' + run.fg + run.dbl + (run.y - run.top) + run.font + run.bgs.join() + '\n' +
                  run.text;
        var slots = [], fresh = false;
        for (var i = 0; i < run.at.length; i++) {
          var slot = store.slots.get(key + '\n' + i);
          if (slot === undefined) fresh = true;
          slots.push(slot);
        }
        if (fresh) {
          for (var j = 0; j < slots.length; j++) {
            slots[j] = ttSlot(store);
            store.slots.set(key + '\n' + j, slots[j]);
          }
          run.slots = slots;
          run.kind = 5;
          missing.push(run);
        }
        for (var n = 0; n < slots.length; n++) steps[run.at[n]] = slots[n];
        run = null;
      };
      for (var c = 0; c < columns; c++) {
        if (c === 40 || c === 56) {
          fg = 7 | fgr; bg = rbg; fgo = -1; bgo = -1; mos = false; flash = false; dbl = false;
          conc = false; hold = false; inv = false; und = false; bold = false; ital = false;
        }
        if (m.attr[c] !== undefined) { inv = !!(m.attr[c] & 8); und = !!(m.attr[c] & 16); }
        if (m.style[c] !== undefined) {
          prop = !!(m.style[c] & 1); bold = !!(m.style[c] & 2); ital = !!(m.style[c] & 4);
        }
        var code = c < 40 ? cells[s * 40 + c] : 32;
        var nfg = null, nmos = null, nflash = null, ndbl = null, release = false;
        if (code >= 1 && code <= 7) { nfg = code | fgr; nmos = false; conc = false; held = 32; }
        else if (code === 8) nflash = true;
        else if (code === 9) { flash = false; nflash = false; }
        else if (code === 12) { dbl = false; ndbl = false; held = 32; }
        else if (code === 13) { ndbl = true; rowDouble = true; held = 32; }
        else if (code >= 0x11 && code <= 0x17) {
          nfg = (code & 7) | fgr; nmos = true; conc = false;
        }
        else if (code === 0x18) conc = true;
        else if (code === 0x19) sep = false;
        else if (code === 0x1A) sep = true;
        else if (code === 0x1C) { bg = hasClut ? (data.bsub ? rbg : bgr) : 0; bgo = -1; }
        else if (code === 0x1D) { bg = last | bgr; bgo = -1; }
        else if (code === 0x1E) hold = true;
        else if (code === 0x1F) release = true;
        var fe = m.fg[c], be = m.bg[c];
        if (fe && !fe.flag) fgo = fe.v;
        if (be && !be.flag) bgo = be.v;
        var cf = colour(fe && fe.flag ? fe.v : fgo >= 0 ? fgo : fg);
        var cb = colour(be && be.flag ? be.v : bgo >= 0 ? bgo : bg);
        if (inv) { var t = cf; cf = cb; cb = t; }
        var x = canvasColumn(c);
        if (x >= 0) {
          var px = x * 12, top = dbl ? py - 20 * h : py, joined = false;
          var shown = !(conc && !reveal) && !(flash && !flashOn);
          var mosaic = -1, ch = null, heldCell = false;
          if (code < 32) {
            if (hold && mos && held !== 32) { mosaic = held; heldCell = true; }
          } else if (mos && (code < 0x40 || code >= 0x60)) {
            mosaic = code; held = code; heldSep = sep;
          } else ch = subs[code] || String.fromCharCode(code);
          if (m.g1[c] !== undefined) { mosaic = m.g1[c]; ch = null; heldCell = false; }
          if (m.chr[c] !== undefined) { ch = m.chr[c]; mosaic = -1; }
          var g3 = m.g3[c], drcs = m.drcs[c], msep = heldCell ? heldSep : sep;
          var off = dbl ? 20 * h : 0;
          if (g3 !== undefined || drcs !== undefined) { ch = null; mosaic = -1; }
          if (h === 1 && !dbl) {
            // the lower half of a double row: only double-height cells carry on
            if (block('b' + cb, px, py)) want({kind: 0, cb: cb});
          } else if (shown && mosaic >= 0 && g3 === undefined && !drcs && !dbl) {
            // Sextants lie inside the cell: no clip needed.
            if (block('m' + cb + cf + mosaic + msep, px, py))
              want({kind: 1, cb: cb, cf: cf, v: mosaic, sep: msep});
          } else if (shown && (g3 !== undefined || drcs || mosaic >= 0)) {
            if (block('c' + cb + cf + g3 + ',' + drcs + ',' + mosaic + msep + dbl + off, px, py))
              want({kind: 2, cb: cb, cf: cf, g3: g3, drcs: drcs, v: mosaic, sep: msep, dbl: dbl,
                    off: off});
          } else if (shown && ch !== null && prop) {
            var at = steps.length;
            if (block('b' + cb, px, py)) want({kind: 0, cb: cb});
            if (run && run.fg === cf && run.x + run.w === px && run.dbl === dbl) {
              run.text += ch; run.w += 12; run.at.push(at); run.bgs.push(cb);
            } else {
              flush();
              run = {x: px, y: py, w: 12, text: ch, fg: cf, dbl: dbl, top: top, at: [at], bgs: [cb],
                     font: (ital ? 'italic ' : '') + (bold ? '900' : 'bold') + ' 18px ' + TT_PROP};
            }
            joined = true;
          } else if (shown && ch !== null) {
            var font = (ital ? 'italic ' : '') + (bold ? '900' : 'bold') + ' 18px ' + TT_MONO;
            var fits = !dbl && ttFits(font, ch);
            if (!fits || ttInside(font, ch)) {
              if (block((fits ? 't' : 'T') + cb + cf + und + off + dbl + font + '\n' + ch, px, py))
                want({kind: fits ? 3 : 4, cb: cb, cf: cf, font: font, ch: ch, und: und, dbl: dbl,
                      off: off});
            } else {
              // Ink beyond the cell's left or top stays on the cells painted before it.
              paint({x: px, y: py, cb: cb, cf: cf, font: font, ch: ch, und: und});
            }
          } else {
            if (block('b' + cb, px, py)) want({kind: 0, cb: cb});
          }
          if (!joined) flush();
        }
        if (release) hold = false;
        if ((nfg !== null && nfg !== fg) || (code >= 1 && code <= 7) ||
            (code >= 0x11 && code <= 0x17))
          fgo = -1;
        if (code >= 1 && code <= 7) last = code;
        else if (code >= 0x11 && code <= 0x17) last = code & 7;
        if (nfg !== null) fg = nfg;
        if (nmos !== null) mos = nmos;
        if (nflash !== null) flash = nflash;
        if (ndbl !== null) dbl = ndbl;
      }
      flush();
      return rowDouble;
    }

    var lower = false;
    for (var row = 0; row < 25; row++) {
      if (lower) { drawRow(row, row - 1, 1); lower = false; continue; }
      if (drawRow(row, row, 0) && row <= 22) lower = true;
    }
  };
  walk();
  if (store.full) {
    ttBlocks(true);
    walk();
  }
  var W = cv.width;
  ttPutFrame(store, ctx, W, steps, missing, screenSlot);
  // Then what is painted directly, in the order the cells come.
  ctx.textBaseline = 'top';
  // Setting a font parses it: set only on change, and outside save/restore so it stays.
  var current = null;
  var useFont = function (f) { if (f !== current) { ctx.font = f; current = f; } };
  for (var q2 = 0; q2 < steps.length; q2 += 3) {
    if (steps[q2] >= 0) continue;
    var d = direct[-1 - steps[q2]];
    if (d.text !== undefined) {
      useFont(d.font);
      ttClip(ctx, d.x, d.y, d.w, 20);
      ctx.fillStyle = d.fg;
      ttText(ctx, d.text, d.x + 1, d.top, d.w - 2, d.dbl);
      ctx.restore();
    } else {
      // Only where the cells painted before it lie: the cells after it cover the rest.
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, W, d.y);
      if (d.x >= L * 12) {
        ctx.rect(L * 12, d.y, d.x + 12 - L * 12, 20);
        if (L + R > 32) ctx.rect(0, d.y, (L + R - 32) * 12, 20);
      } else {
        ctx.rect(L * 12, d.y, W - L * 12, 20);
        ctx.rect(0, d.y, d.x + 12, 20);
      }
      ctx.clip();
      ctx.fillStyle = d.cb;
      ctx.fillRect(d.x, d.y, 12, 20);
      ctx.font = d.font;
      ctx.fillStyle = d.cf;
      if (d.und) ctx.fillRect(d.x, d.y + 18, 12, 2);
      ctx.fillText(d.ch, d.x, d.y + 1);
      ctx.restore();
    }
  }
}
