// The web page editor: typing and control codes into rows 1 to 24, mosaics drawn with the
// mouse, subpages, saving, Level 3.5 font styles and templates. The canvas renderer draws.
var CODES = [
  ['red', 1], ['green', 2], ['yellow', 3], ['blue', 4], ['magenta', 5], ['cyan', 6],
  ['white', 7], ['G red', 17], ['G green', 18], ['G yellow', 19], ['G blue', 20],
  ['G magenta', 21], ['G cyan', 22], ['G white', 23], ['new bg', 29], ['black bg', 28],
  ['double', 13], ['normal', 12], ['flash', 8], ['steady', 9], ['conceal', 24], ['contig', 25],
  ['separ', 26], ['hold', 30], ['release', 31]
];
var HUES = ['#f33', '#3f3', '#ff3', '#55f', '#f3f', '#3ff', '#fff'];
var ENGLISH_KEYS = {
  '\u00A3': 0x23, '#': 0x5F, '\u2190': 0x5B, '\u00BD': 0x5C, '\u2192': 0x5D, '\u2191': 0x5E,
  '\u2014': 0x60, '\u00BC': 0x7B, '\u2016': 0x7C, '\u00BE': 0x7D, '\u00F7': 0x7E
};
var ed = {cells: null, page: '', sub: 0, subs: 0, last: null};
var cur = {row: 1, col: 0}, drag = null;

function $(id) { return document.getElementById(id); }
function say(text) { $('msg').textContent = text; }

function packCells() {
  var s = '';
  for (var i = 0; i < 1000; i++) s += String.fromCharCode(ed.cells[i]);
  return btoa(s);
}

// Draws the page being edited: the last page JSON for its Level 2.5 parts, the edited cells.
function redraw() {
  if (!ed.cells) return;
  data = Object.assign({}, ed.last || {}, {cells: packCells()});
  draw();
  var cv = $('tt'), ctx = cv.getContext('2d');
  var left = (data.panels ? data.panels[0] || 0 : 0) * 12;
  if ($('grid').checked) {
    ctx.strokeStyle = 'rgba(80,80,80,.35)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (var c = 0; c <= 40; c++) { ctx.moveTo(left + c * 12 + 0.5, 0); ctx.lineTo(left + c * 12 + 0.5, 500); }
    for (var r = 0; r <= 25; r++) { ctx.moveTo(left, r * 20 + 0.5); ctx.lineTo(left + 480, r * 20 + 0.5); }
    ctx.stroke();
  }
  ctx.strokeStyle = '#ff0';
  ctx.lineWidth = 2;
  ctx.strokeRect(left + cur.col * 12 + 1, cur.row * 20 + 1, 10, 18);
}

function showCell() {
  var code = ed.cells[cur.row * 40 + cur.col], text = 'Row ' + cur.row + ', column ' + cur.col + ': ';
  if (code < 32) {
    text += 'control code ' + code;
    CODES.forEach(function (b) { if (b[1] === code) text += ' (' + b[0] + ')'; });
  } else {
    text += "'" + String.fromCharCode(code) + "' (" + code + ')';
  }
  $('status').textContent = text;
}

function moveTo(row, col) {
  if (col > 39) { col = 0; row++; }
  if (col < 0) { col = 39; row--; }
  cur.row = Math.max(1, Math.min(24, row));
  cur.col = col;
  redraw();
  showCell();
}

function put(code) {
  if (!ed.cells) return;
  ed.cells[cur.row * 40 + cur.col] = code;
  moveTo(cur.row, cur.col + 1);
}

function fillFields(j) {
  $('desc').value = j.desc || '';
  for (var k = 0; k < 4; k++) $('l' + k).value = (j.links && j.links[k]) || '';
}

function showSubs() {
  $('subs').textContent = ed.subs === 0 ? 'a new page' : 'subpage ' + (ed.sub + 1) + ' of ' + ed.subs;
}

function openPage(number, sub, then) {
  if (!/^[1-8][0-9A-Fa-f]{2}$/.test(number || '')) return say('A page number is 100 to 8FF.');
  fetch('/bbs/editload/' + number + '?sub=' + (sub || 0)).then(function (r) {
    if (!r.ok) throw new Error('no');
    return r.json();
  }).then(function (j) {
    if (j.live) return say('Page ' + number + ' is made by Orvik (a live or feed page), so it is not edited here.');
    ed.page = String(j.page).toUpperCase();
    ed.sub = j.sub;
    ed.subs = j.subs;
    ed.cells = [];
    if (j.cells) {
      var raw = atob(j.cells);
      for (var i = 0; i < 1000; i++) ed.cells.push(i < raw.length ? raw.charCodeAt(i) & 127 : 32);
      ed.last = j;
    } else {
      for (var n = 0; n < 1000; n++) ed.cells.push(32);
      var head = 'P' + ed.page + ' (new page)';
      for (var h = 0; h < head.length; h++) ed.cells[h] = head.charCodeAt(h);
      ed.last = null;
    }
    $('pnum').value = ed.page;
    fillFields(j);
    showSubs();
    say(j.enh ? 'This page has Level 2.5 data: it shows here, and is kept when you save.' : '');
    history.replaceState(null, '', '?page=' + ed.page + '&sub=' + ed.sub);
    moveTo(1, 0);
    if (then) then();
  }).catch(function () { say('A page number is 100 to 8FF.'); });
}

function post(path, fields) {
  var body = new URLSearchParams(fields);
  return fetch(path, {method: 'POST', body: body}).then(function (r) { return r.text(); });
}

function save(then) {
  if (!ed.cells) return;
  var fields = {f: FORM, page: ed.page, sub: ed.sub, cells: packCells(), desc: $('desc').value};
  for (var k = 0; k < 4; k++) fields['l' + k] = $('l' + k).value;
  post('/bbs/editsave', fields).then(function (t) {
    if (t.indexOf('ok:') !== 0) return say(t);
    var index = Number(t.substring(3)), page = ed.page;
    openPage(page, index, function () {
      if (then) return then();
      say('Saved page ' + page + ', subpage ' + (index + 1) + ' at ' + new Date().toLocaleTimeString() + '.');
    });
  });
}

function setStyle() {
  if (!ed.cells) return;
  var at = {row: cur.row, col: cur.col};
  var style = ($('stp').checked ? 1 : 0) + ($('stb').checked ? 2 : 0) + ($('sti').checked ? 4 : 0);
  save(function () {
    post('/bbs/editstyle', {f: FORM, page: ed.page, sub: ed.sub, row: at.row, col: at.col,
                            style: style, rows: $('strows').value}).then(function (t) {
      if (t.indexOf('ok:') !== 0) return say(t);
      openPage(ed.page, Number(t.substring(3)), function () {
        moveTo(at.row, at.col);
        say(style ? 'Font style set at row ' + at.row + ', column ' + at.col + '.' : 'Font style taken away.');
      });
    });
  });
}

function useTemplate() {
  if (!ed.cells) return say('Open a page (a new number for a new page) first.');
  var name = $('tpl').value;
  fetch('/bbs/edittemplate/' + encodeURIComponent(name) + '?page=' + ed.page).then(function (r) {
    if (!r.ok) throw new Error('no');
    return r.json();
  }).then(function (j) {
    var raw = atob(j.cells);
    for (var i = 40; i < 1000; i++) ed.cells[i] = raw.charCodeAt(i) & 127;
    if (!$('desc').value) $('desc').value = j.desc || '';
    for (var k = 0; k < 4; k++) if (j.links && j.links[k]) $('l' + k).value = j.links[k];
    redraw();
    say('Template ' + name + ' put on the page: Save to keep it.');
  }).catch(function () { say("That template can't be read."); });
}

// The cell and sextant under the pointer, in page cells (the canvas may be scaled).
function cellAt(e) {
  var cv = $('tt'), box = cv.getBoundingClientRect();
  var x = (e.clientX - box.left) * cv.width / box.width, y = (e.clientY - box.top) * cv.height / box.height;
  x -= (data && data.panels ? data.panels[0] || 0 : 0) * 12;
  var col = Math.floor(x / 12), row = Math.floor(y / 20);
  if (col < 0 || col > 39 || row < 1 || row > 24) return null;
  var sx = x - col * 12 < 6 ? 0 : 1, sy = Math.min(2, Math.floor((y - row * 20) / 7));
  return {row: row, col: col, bit: [1, 2, 4, 8, 16, 64][sy * 2 + sx]};
}

function paint(at, on) {
  var i = at.row * 40 + at.col, code = ed.cells[i];
  if (code < 32 || (code >= 64 && code <= 95)) code = 32;
  code = on ? code | at.bit : code & ~at.bit;
  ed.cells[i] = code | 32;
}

var codes = $('codes');
CODES.forEach(function (b) {
  var button = document.createElement('button');
  button.textContent = b[0];
  button.title = 'code ' + b[1];
  var hue = b[1] <= 7 ? HUES[b[1] - 1] : b[1] >= 17 && b[1] <= 23 ? HUES[b[1] - 17] : null;
  if (hue) button.style.color = hue;
  if (b[1] >= 17 && b[1] <= 23) button.style.borderColor = hue;
  button.onclick = function () { put(b[1]); $('tt').focus(); };
  codes.appendChild(button);
});

$('tt').addEventListener('keydown', function (e) {
  if (!ed.cells || e.ctrlKey || e.altKey || e.metaKey) return;
  var k = e.key, i = cur.row * 40 + cur.col;
  if (k === 'ArrowLeft') moveTo(cur.row, cur.col - 1);
  else if (k === 'ArrowRight') moveTo(cur.row, cur.col + 1);
  else if (k === 'ArrowUp') moveTo(cur.row - 1, cur.col);
  else if (k === 'ArrowDown') moveTo(cur.row + 1, cur.col);
  else if (k === 'Enter') moveTo(cur.row + 1, 0);
  else if (k === 'Home') moveTo(cur.row, 0);
  else if (k === 'End') moveTo(cur.row, 39);
  else if (k === 'Delete') { ed.cells[i] = 32; moveTo(cur.row, cur.col); }
  else if (k === 'Backspace') {
    moveTo(cur.row, cur.col - 1);
    ed.cells[cur.row * 40 + cur.col] = 32;
    redraw();
  } else if (k.length === 1) {
    var code = ENGLISH_KEYS[k] !== undefined ? ENGLISH_KEYS[k] : k.charCodeAt(0);
    if (code < 32 || code > 126) return;
    put(code);
  } else return;
  e.preventDefault();
});
$('tt').addEventListener('mousedown', function (e) {
  var at = cellAt(e);
  if (!ed.cells || !at) return;
  $('tt').focus();
  cur.row = at.row;
  cur.col = at.col;
  if ($('drawmode').checked) {
    var was = ed.cells[at.row * 40 + at.col];
    var on = was < 32 || (was >= 64 && was <= 95) || !(was & at.bit);
    paint(at, on);
    drag = {on: on};
  }
  redraw();
  showCell();
  e.preventDefault();
});
$('tt').addEventListener('mousemove', function (e) {
  var at = drag && cellAt(e);
  if (!at) return;
  paint(at, drag.on);
  cur.row = at.row;
  cur.col = at.col;
  redraw();
});
window.addEventListener('mouseup', function () { drag = null; });
$('load').onclick = function () { openPage($('pnum').value, 0); };
$('pnum').addEventListener('keydown', function (e) { if (e.key === 'Enter') openPage($('pnum').value, 0); });
$('prevs').onclick = function () { if (ed.subs > 0) openPage(ed.page, (ed.sub + ed.subs - 1) % ed.subs); };
$('nexts').onclick = function () { if (ed.subs > 0) openPage(ed.page, (ed.sub + 1) % ed.subs); };
$('adds').onclick = function () {
  if (!ed.cells) return;
  ed.sub = ed.subs;
  for (var i = 40; i < 1000; i++) ed.cells[i] = 32;
  $('subs').textContent = 'subpage ' + (ed.sub + 1) + ' (new)';
  moveTo(1, 0);
};
$('grid').onchange = redraw;
$('save').onclick = function () { save(); };
$('style').onclick = setStyle;
$('usetpl').onclick = useTemplate;
setInterval(function () { flashOn = !flashOn; redraw(); }, 600);
(function () {
  var q = new URLSearchParams(location.search);
  if (q.get('page')) openPage(q.get('page'), Number(q.get('sub')) || 0);
  else openPage(OPEN_FIRST, 0);
})();
