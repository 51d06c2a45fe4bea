// The numbers and league pages in Chromium: the charts are drawn (their SVG elements and bars
// have size) and the league's tables show, this board's row in yellow.
// Argument: the board's address.
import { runCheck } from './browser.mjs';

const base = process.argv[2];

function check(ok, what) {
  if (!ok) throw new Error(what);
}

await runCheck(async (page) => {
  await page.goto(base + '/stats');
  const charts = await page.$$eval('main svg', (svgs) =>
    svgs.map((s) => {
      const r = s.getBoundingClientRect();
      return { w: r.width, h: r.height, rects: s.querySelectorAll('rect').length };
    }));
  check(charts.length === 3, 'charts on /stats: ' + charts.length);
  for (const c of charts) check(c.w > 100 && c.h > 50, 'a chart without size: ' + JSON.stringify(c));
  check(charts[0].rects === 30 && charts[1].rects === 30, 'bars: ' + JSON.stringify(charts));
  check(charts[2].rects === 7 * 24, 'heat map cells: ' + charts[2].rects);
  const tallest = await page.$eval('main svg', (s) =>
    Math.max(...[...s.querySelectorAll('rect')].map((r) => r.getBoundingClientRect().height)));
  check(tallest > 10, 'the busiest day has a bar: ' + tallest);
  const badges = await page.$$eval('p.badges span[title]', (s) => s.length);
  check(badges === 26, 'badges: ' + badges);

  await page.goto(base + '/league');
  const own = await page.$eval('tr.new', (r) => [r.textContent, getComputedStyle(r).color]);
  check(own[0].includes('Ann'), 'own row: ' + own[0]);
  check(own[1] === 'rgb(255, 255, 0)', 'own row colour: ' + own[1]);
  const tables = await page.$$eval('.grid table.list', (t) => t.length);
  check(tables === 1, 'league tables: ' + tables);
  console.log('figures checks passed');
});
