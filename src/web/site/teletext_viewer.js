// The teletext viewer's controls: page numbers typed or keyed, Fastext, subpages that turn by
// themselves, reveal, hold, six sizes kept in local storage, the flash, and page files.
var query = new URLSearchParams(location.search);
var fileMode = query.get('file');
var sizes = [480, 720, 960, 1200, 1440, 1920], step = 1, digits = '';
try {
  var kept = localStorage.getItem('orvikSize');
  if (/^[0-5]$/.test(kept || '')) step = Number(kept);
} catch (e) {}

function el(id) { return document.getElementById(id); }

function setSize(n) {
  step = Math.max(0, Math.min(5, n));
  var cv = el('tt');
  var w = Math.min(document.documentElement.clientWidth * 0.96, sizes[step]);
  cv.style.display = 'block';
  cv.style.position = 'relative';
  cv.style.width = Math.round(w) + 'px';
  cv.style.left = '50%';
  cv.style.transform = 'translateX(-50%)';
  try { localStorage.setItem('orvikSize', String(step)); } catch (e) {}
}

function load(p, s) {
  var url = fileMode ? '/api/file/' + fileMode : '/api/page/' + p;
  fetch(url + '?sub=' + (s || 0)).then(function (r) {
    if (!r.ok) throw new Error('missing');
    return r.json();
  }).then(function (j) {
    // A page file that isn't there, or isn't a page, comes back as an empty list: not found.
    if (!j || typeof j !== 'object' || Array.isArray(j) || j.page === undefined) {
      throw new Error('missing');
    }
    data = j;
    page = j.page;
    subpage = j.sub;
    el('num').value = page;
    el('edit').href = j.edittf;
    el('tti').href = '/tti/' + page;
    var count = j.subs > 1 ? ' (' + (subpage + 1) + '/' + j.subs + ')' : '';
    if (fileMode) {
      el('info').textContent = 'A page file from the file areas: ' +
          fileMode.substring(fileMode.lastIndexOf('/') + 1) + count;
    } else {
      el('info').textContent = j.desc + count;
      history.replaceState(null, '', '?page=' + page);
    }
    draw();
    restartTimer();
  }).catch(function () {
    el('info').textContent = 'Page ' + p + ' not found.';
  });
}

function restartTimer() {
  if (timer) clearTimeout(timer);
  var several = data && data.subs > 1;
  timer = setTimeout(function () {
    timer = null;
    if (hold) return;
    load(page, several ? (subpage + 1) % data.subs : 0);
  }, several ? data.cycle * 1000 : 30000);
}

function go(text) {
  if (!/^[1-8][0-9A-Fa-f]{2}$/.test(text || '')) return;
  load(text.toUpperCase(), 0);
}

function fastext(i) {
  if (data && data.links && data.links[i]) go(data.links[i]);
}

function turn(by) {
  if (!data) return;
  var n = data.subs || 1;
  load(page, (subpage + by + n) % n);
}

function toggleReveal() {
  reveal = !reveal;
  draw();
}

document.querySelectorAll('#fast button').forEach(function (b) {
  b.onclick = function () { fastext(Number(b.getAttribute('data-i'))); };
});
el('num').addEventListener('input', function () {
  if (el('num').value.length === 3) go(el('num').value);
});
el('prev').onclick = function () { turn(-1); };
el('next').onclick = function () { turn(1); };
el('reveal').onclick = toggleReveal;
el('hold').onclick = function () {
  hold = !hold;
  el('hold').style.background = hold ? '#a00' : '#333';
  if (!hold && data) load(page, subpage);
};
el('smaller').onclick = function () { setSize(step - 1); };
el('bigger').onclick = function () { setSize(step + 1); };
window.addEventListener('resize', function () { setSize(step); });
document.addEventListener('keydown', function (e) {
  var t = e.target && e.target.tagName;
  if (t === 'INPUT' || t === 'TEXTAREA' || t === 'SELECT') return;
  var k = e.key.toUpperCase(), keys = 'RGYC';
  if (k.length === 1 && keys.indexOf(k) >= 0) return fastext(keys.indexOf(k));
  if (k === '?') return toggleReveal();
  if (k === '+' || k === '=') return setSize(step + 1);
  if (k === '-' || k === '_') return setSize(step - 1);
  if (/^[0-9]$/.test(k)) {
    digits += k;
    if (digits.length === 3) {
      go(digits);
      digits = '';
    }
  }
});
setInterval(function () {
  flashOn = !flashOn;
  draw();
}, 500);
setSize(step);
load(query.get('page') || page, 0);
