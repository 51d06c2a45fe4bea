// The teletext canvas probed at cells that hold no text: mosaics, double height, conceal,
// flash (on Playwright's clock), held mosaics, and a Level 2.5 page (colour table, row colour,
// black background substitution, G1 and a G3 stroke from a .tti file; DRCS and a 16-column
// left panel beside them in a page JSON put in the answer of /api/page/2F0).
// Arguments: base URL, folder for screenshots.
import { runCheck } from './browser.mjs';

const [base, shots] = process.argv.slice(2);
const WHITE = [255, 255, 255], BLACK = [0, 0, 0], RED = [255, 0, 0], GREEN = [0, 255, 0];
const BLUE = [0, 0, 255], ORANGE = [255, 136, 0];

function cellsOf(rows) {
  const bytes = new Array(1000).fill(32);
  for (const [row, codes] of Object.entries(rows)) codes.forEach((c, i) => { bytes[row * 40 + i] = c; });
  return Buffer.from(bytes).toString('base64');
}

const clut = ['#000000', '#FF0000', '#00FF00', '#FFFF00', '#0000FF', '#FF00FF', '#00FFFF', '#FFFFFF'];
while (clut.length < 32) clut.push('#000000');
clut[16] = '#FF8800';
const rowbg = new Array(25).fill(0);
rowbg[10] = 16;
const level25 = {
  page: '2F0', sub: 0, subs: 1, cycle: 8, desc: 'Level 2.5', links: [null, null, null, null, null, null],
  edittf: '', g0: '£$@←½→↑#—¼‖¾÷',
  cells: cellsOf({10: [0x04, 0x1D, 0x20, 0x1C, 0x20], 12: [0x17, 0x7F, 0x7F], 14: [0x07, 0x20],
                  16: [0x07, 0x20], 18: [0x07, 0x20]}),
  clut, rowbg, bsub: 1, fgr: 0, bgr: 0,
  enh: [[12, 1, 0x20, 16, 0], [14, 1, 0x21, 0x7F, 0], [16, 1, 0x2D, '3F3F'.repeat(10), 0],
        [18, 1, 0x2B, 0x50, 0]],
  panels: [16, 0], screen: 0,
};

await runCheck(async (page) => {
  // The page's timers move only when the test moves them.
  await page.clock.install({ time: new Date('2026-03-01T10:00:00') });
  await page.clock.pauseAt(new Date('2026-03-01T10:00:01'));
  await page.setViewportSize({ width: 1200, height: 900 });
  const failures = [];
  // The colour at a pixel of the canvas, in its own pixels.
  const at = (x, y) => page.evaluate(([x, y]) => Array.from(
      document.getElementById('tt').getContext('2d').getImageData(x, y, 1, 1).data).slice(0, 3), [x, y]);
  const expect = async (what, x, y, want) => {
    const got = await at(x, y);
    if (got.join() !== want.join()) failures.push(`${what}: (${x},${y}) is ${got} not ${want}`);
  };
  const open = async (number) => {
    await page.goto(`${base}/teletext?page=${number}`);
    await page.waitForFunction((n) => window.data && data.page === n, number, { polling: 100 });
  };

  await open('200');
  await expect('contiguous sextant', 12 + 0, 40 + 0, RED);
  await expect('contiguous sextant, far corner', 12 + 5, 40 + 6, RED);
  await expect('contiguous, top right off', 12 + 6, 40 + 0, BLACK);
  await expect('separated sextant gap', 24 + 0, 60 + 0, BLACK);
  await expect('separated sextant', 24 + 3, 60 + 3, GREEN);
  await expect('separated, gap at its right', 24 + 5, 60 + 3, BLACK);
  await expect('concealed', 24 + 6, 100 + 10, BLACK);
  await expect('held mosaic in the hold cell', 24 + 6, 140 + 10, WHITE);
  await expect('held mosaic in a colour cell', 36 + 6, 140 + 10, WHITE);
  await expect('no hold, no mosaic', 24 + 6, 160 + 10, BLACK);
  await expect('double height, upper', 24 + 6, 440 + 10, WHITE);
  await expect('double height, lower half on row 23', 24 + 6, 460 + 10, WHITE);
  await expect('flash, on', 24 + 6, 120 + 10, WHITE);
  await page.screenshot({ path: `${shots}/teletext-200.png` });
  await page.clock.runFor(500);
  await expect('flash, off', 24 + 6, 120 + 10, BLACK);
  await page.clock.runFor(500);
  await expect('flash, back', 24 + 6, 120 + 10, WHITE);
  await page.click('#reveal');
  await expect('revealed', 24 + 6, 100 + 10, WHITE);

  await open('201');
  await expect('double height on row 23', 24 + 6, 460 + 2, WHITE);
  await expect('row 24 not a lower half', 24 + 6, 480 + 10, BLACK);
  await page.screenshot({ path: `${shots}/teletext-201.png` });

  // Level 2.5 from a .tti file through the board's reader and page JSON.
  await open('2F1');
  await expect('file: new background', 24 + 6, 200 + 10, BLUE);
  await expect('file: black background in the row colour', 48 + 6, 200 + 10, ORANGE);
  await expect('file: colour-table foreground', 12 + 6, 240 + 10, ORANGE);
  await expect('file: colour-table foreground holds', 24 + 6, 240 + 10, ORANGE);
  await expect('file: G1 mosaic', 12 + 6, 280 + 10, WHITE);
  await expect('file: G3 stroke', 12 + 6, 360 + 3, WHITE);
  await expect('file: G3 stroke, beside it', 12 + 1, 360 + 3, BLACK);
  await page.screenshot({ path: `${shots}/teletext-2F1.png` });

  // DRCS characters and side panels, in a page JSON made here.
  await page.route('**/api/page/2F0*', (route) => route.fulfill({
    contentType: 'application/json', body: JSON.stringify(level25) }));
  await open('2F0');
  const width = await page.evaluate(() => document.getElementById('tt').width);
  if (width !== 672) failures.push(`a 16-column left panel gives a canvas ${width} wide`);
  const L = 16 * 12;
  await expect('new background', L + 24 + 6, 200 + 10, BLUE);
  await expect('black background in the row colour', L + 48 + 6, 200 + 10, ORANGE);
  await expect('the left panel in the row colour', 6, 200 + 10, ORANGE);
  await expect('colour-table foreground', L + 12 + 6, 240 + 10, ORANGE);
  await expect('colour-table foreground holds', L + 24 + 6, 240 + 10, ORANGE);
  await expect('G1 mosaic', L + 12 + 6, 280 + 10, WHITE);
  await expect('DRCS', L + 12 + 6, 320 + 10, WHITE);
  await expect('G3 stroke', L + 12 + 6, 360 + 3, WHITE);
  await expect('G3 stroke, beside it', L + 12 + 1, 360 + 3, BLACK);
  await page.screenshot({ path: `${shots}/teletext-level25.png` });
  if (failures.length) throw new Error(failures.join('\n'));
  console.log('canvas checks passed');
});
