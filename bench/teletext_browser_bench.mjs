// The browser half of teletext_browser_bench.sh: draw() of a Level 2.5 page with side panels
// and every enhancement kind beside a plain Level 1 page, and the renderer's main-thread time
// with the viewer open 60 s on a flashing page beside the same page without flash (Chromium's
// own task-time metric over the DevTools protocol). Argument: the board's base URL.
import { runCheck } from '../tests/e2e/browser/browser.mjs';

const [base, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 60);

function cellsOf(rows) {
  const bytes = new Array(1000).fill(32);
  for (let r = 1; r < 24; r++) for (let c = 0; c < 40; c++) bytes[r * 40 + c] = 0x41 + ((r + c) % 26);
  for (const [row, codes] of Object.entries(rows)) codes.forEach((c, i) => { bytes[row * 40 + i] = c; });
  return Buffer.from(bytes).toString('base64');
}
const plain = { page: '100', sub: 0, subs: 1, cycle: 8, desc: '', links: [], edittf: '',
                g0: '£$@←½→↑#—¼‖¾÷', cells: cellsOf({ 3: [0x17, 0x7F, 0x7F, 0x1A, 0x35], 5: [0x0D, 0x01] }) };
const enh = [];
for (let r = 1; r < 24; r++) {
  enh.push([r, 2, 0x20, 16 + (r % 8), 0], [r, 4, 0x23, 20, 1], [r, 6, 0x21, 0x7F, 0],
           [r, 8, 0x22, 0x20 + r, 0], [r, 10, 0x2B, 0x50 + (r % 11), 0], [r, 12, 0x2C, 24, 0],
           [r, 14, 0x2D, '3F21'.repeat(10), 0], [r, 16, 0x2E, 7, 0], [r, 30, 0x29, 'é', 0],
           [r, 60, 0x20, 3, 0]);
}
const clut = [];
for (let i = 0; i < 32; i++) clut.push('#' + ((i * 0x37AB1) & 0xFFFFFF).toString(16).padStart(6, '0').toUpperCase());
const rich = Object.assign({}, plain, { clut, rowbg: new Array(25).fill(3), bsub: 1, fgr: 0, bgr: 0, enh,
                                        panels: [16, 16], screen: 4 });

await runCheck(async (page) => {
  await page.goto(`${base}/teletext?page=100`);
  await page.waitForFunction(() => window.data && data.page === '100');
  // draw() alone, and draw() with the canvas made to finish its pixels (a one-pixel read):
  // Chromium may leave painting a canvas's recorded steps until the frame is shown.
  const time = (json, finish) => page.evaluate(([j, finish]) => {
    data = j;
    const ctx = document.getElementById('tt').getContext('2d');
    for (let i = 0; i < 20; i++) draw();
    const runs = 300, t0 = performance.now();
    for (let i = 0; i < runs; i++) {
      flashOn = !flashOn;
      draw();
      if (finish) ctx.getImageData(0, 0, 1, 1);
    }
    return (performance.now() - t0) / runs;
  }, [json, finish]);
  const l1 = await time(plain, false), l25 = await time(rich, false);
  console.log(`draw() Level 2.5 with panels and every enhancement: ${l25.toFixed(3)} ms; plain Level 1: ` +
              `${l1.toFixed(3)} ms; ratio ${(l25 / l1).toFixed(2)} (aim: under 16 ms, at most 4x)`);
  const f1 = await time(plain, true), f25 = await time(rich, true);
  console.log(`draw() with the canvas finished: Level 2.5 ${f25.toFixed(3)} ms; plain Level 1 ` +
              `${f1.toFixed(3)} ms; ratio ${(f25 / f1).toFixed(2)}`);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async (number) => {
    await page.goto(`${base}/teletext?page=${number}`);
    await page.waitForFunction((n) => window.data && data.page === n, number);
    const task = async () => (await cdp.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'TaskDuration').value;
    const t0 = await task();
    await page.waitForTimeout(seconds * 1000);
    return 100 * (await task() - t0) / seconds;
  };
  const flashing = await busy('200'), steady = await busy('201');
  console.log(`renderer main thread over ${seconds} s: flashing page ${flashing.toFixed(2)} % of a core; ` +
              `the same page without flash ${steady.toFixed(2)} %; difference ` +
              `${(flashing - steady).toFixed(2)} points (aim: at most 5)`);
});
