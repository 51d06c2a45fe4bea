// The canvas redrawn after what it shows changes: cells edited in the page JSON the viewer
// holds, a page with side panels after one without, the flash and reveal, and more distinct
// cells than the renderer keeps. Each frame is compared, pixel for pixel, with the same page
// drawn by a renderer that has kept nothing, and probed where the change shows.
// Argument: base URL.
import { runCheck } from './browser.mjs';

const [base] = process.argv.slice(2);
const RED = [255, 0, 0], GREEN = [0, 255, 0], WHITE = [255, 255, 255], BLACK = [0, 0, 0];

await runCheck(async (page) => {
  await page.clock.install({ time: new Date('2026-03-01T10:00:00') });
  await page.clock.pauseAt(new Date('2026-03-01T10:00:01'));
  const failures = [];
  await page.goto(`${base}/teletext?page=200`);
  await page.waitForFunction(() => window.data && data.page === '200', null, { polling: 100 });
  const at = (x, y) => page.evaluate(([x, y]) => Array.from(
      document.getElementById('tt').getContext('2d').getImageData(x, y, 1, 1).data).slice(0, 3), [x, y]);
  const expect = async (what, x, y, want) => {
    const got = await at(x, y);
    if (got.join() !== want.join()) failures.push(`${what}: (${x},${y}) is ${got} not ${want}`);
  };
  // Draws with what the renderer keeps, then again with nothing kept, and counts the pixels
  // that differ.
  const againFresh = (what) => page.evaluate(() => {
    const cv = document.getElementById('tt'), ctx = cv.getContext('2d');
    draw();
    const kept = ctx.getImageData(0, 0, cv.width, cv.height).data;
    TT_STORE = null;
    draw();
    const fresh = ctx.getImageData(0, 0, cv.width, cv.height).data;
    let differ = 0;
    for (let i = 0; i < kept.length; i++) if (kept[i] !== fresh[i]) differ++;
    return differ;
  }).then((differ) => { if (differ) failures.push(`${what}: ${differ} bytes differ from a fresh draw`); });
  const edit = (index, code) => page.evaluate(([index, code]) => {
    const cells = Array.from(atob(data.cells), (c) => c.charCodeAt(0));
    cells[index] = code;
    data.cells = btoa(String.fromCharCode.apply(null, cells));
  }, [index, code]);

  await expect('red sextant', 12, 40, RED);
  // The same page JSON edited in place, as an editor would: red graphics to green.
  await edit(2 * 40, 0x12);
  await againFresh('edited in place');
  await expect('edited sextant', 12, 40, GREEN);
  await page.evaluate(() => { flashOn = false; reveal = true; });
  await againFresh('flash off, revealed');
  await expect('flash off', 24 + 6, 120 + 10, BLACK);
  await expect('revealed', 24 + 6, 100 + 10, WHITE);
  await page.evaluate(() => { flashOn = true; reveal = false; });
  await againFresh('flash on, concealed');
  await expect('flash back', 24 + 6, 120 + 10, WHITE);
  await expect('concealed again', 24 + 6, 100 + 10, BLACK);

  // Side panels widen the canvas; the page without them after it is drawn whole again.
  await page.evaluate(() => {
    window.plain = data;
    data = Object.assign({}, plain, { clut: ['#000000', '#FF0000', '#00FF00', '#FFFF00', '#0000FF', '#FF00FF',
      '#00FFFF', '#FFFFFF'].concat(new Array(24).fill('#000000')), rowbg: new Array(25).fill(4), bsub: 0, fgr: 0,
      bgr: 0, enh: [], panels: [8, 8], screen: 1 });
  });
  await againFresh('with panels');
  await expect('the panel in the row colour', 6, 40 + 10, [0, 0, 255]);
  await page.evaluate(() => { data = plain; });
  await againFresh('without panels after them');
  await expect('green sextant, no panels', 12, 40, GREEN);

  // Pages of a thousand distinct DRCS cells each, more than the renderer keeps.
  for (let n = 0; n < 6; n++) {
    await page.evaluate((n) => {
      const enh = [];
      for (let r = 0; r < 25; r++) for (let c = 0; c < 40; c++) {
        const v = (r * 40 + c + n * 1000) & 0xFFF;
        enh.push([r, c, 0x2D, ('000' + v.toString(16)).slice(-3).repeat(14).slice(0, 40), 0]);
      }
      data = Object.assign({}, plain, { clut: ['#000000', '#FF0000', '#00FF00', '#FFFF00', '#0000FF', '#FF00FF',
        '#00FFFF', '#FFFFFF'].concat(new Array(24).fill('#000000')), rowbg: [], bsub: 0, fgr: 0, bgr: 0, enh,
        panels: [0, 0], screen: 0 });
      draw();
    }, n);
  }
  await againFresh('after many distinct cells');
  await page.evaluate(() => { data = plain; });
  await againFresh('the first page after many distinct cells');
  await expect('green sextant after many cells', 12, 40, GREEN);
  await expect('sextant gap after many cells', 12 + 6, 40, BLACK);
  if (failures.length) throw new Error(failures.join('\n'));
  console.log('redraw checks passed');
});
