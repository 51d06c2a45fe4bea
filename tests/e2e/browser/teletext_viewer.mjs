// The teletext viewer's controls: typed digits, the number box, Fastext, subpages, the 30 s
// reload and hold (on Playwright's clock), the size steps kept in "orvikSize", page files
// from the file areas, and a missing page or page file. Arguments: base URL, the folder of the
// file area "pub".
import { unlinkSync } from 'node:fs';
import { runCheck } from './browser.mjs';

const base = process.argv[2];
const pub = process.argv[3];

await runCheck(async (page) => {
  await page.clock.install({ time: new Date('2026-03-01T10:00:00') });
  await page.clock.pauseAt(new Date('2026-03-01T10:00:01'));
  await page.setViewportSize({ width: 2100, height: 1000 });
  const asked = [];
  page.on('request', (r) => { if (r.url().includes('/api/')) asked.push(new URL(r.url()).pathname); });
  const shown = (n) => page.waitForFunction((n) => window.data && data.page === n, n, { polling: 50 });
  const info = () => page.textContent('#info');
  const fail = (why) => { throw new Error(why); };

  await page.goto(`${base}/teletext?page=1A0`);
  await shown('1A0');
  if ((await info()) !== 'Two (1/2)') fail(`info shows ${await info()}`);
  await page.click('#next');
  await page.waitForFunction(() => data.sub === 1, null, { polling: 50 });
  if ((await info()) !== 'Two (2/2)') fail(`after next: ${await info()}`);
  await page.click('#prev');
  await page.waitForFunction(() => data.sub === 0, null, { polling: 50 });

  await page.click('main');
  await page.keyboard.type('100');
  await shown('100');
  if (!page.url().endsWith('?page=100')) fail(`address ${page.url()}`);
  if ((await page.inputValue('#num')) !== '100') fail('the box does not show 100');

  for (const typed of ['9FF', '1G0']) {
    await page.fill('#num', typed);
    await page.waitForTimeout(300);
    if (asked.some((p) => p.includes(typed))) fail(`${typed} was asked for`);
  }

  await page.click('#fast button[data-i="0"]');
  await shown('1A0');
  await page.fill('#num', '100');
  await shown('100');
  await page.click('main');
  await page.keyboard.press('g');
  await shown('200');

  // One subpage: fetched again after 30 s, and not while held.
  await page.fill('#num', '100');
  await shown('100');
  const count = () => asked.filter((p) => p === '/api/page/100').length;
  const before = count();
  await page.clock.runFor(30000);
  await page.waitForTimeout(300);
  if (count() !== before + 1) fail(`after 30 s page 100 was fetched ${count() - before} times`);
  await page.click('#hold');
  await page.clock.runFor(61000);
  await page.waitForTimeout(300);
  if (count() !== before + 1) fail('page 100 was fetched while held');

  // A missing page leaves the last one drawn.
  await page.fill('#num', '1FF');
  await page.waitForFunction(() => document.getElementById('info').textContent === 'Page 1FF not found.',
                             null, { polling: 50 });
  if ((await page.evaluate(() => data.page)) !== '100') fail('the last page went');

  // Sizes: never below 480 or above 1920, kept over a reload.
  const width = () => page.evaluate(() => document.getElementById('tt').style.width);
  for (let i = 0; i < 3; i++) await page.click('#smaller');
  if ((await width()) !== '480px') fail(`smallest ${await width()}`);
  for (let i = 0; i < 7; i++) await page.click('#bigger');
  if ((await width()) !== '1920px') fail(`biggest ${await width()}`);
  await page.reload();
  await shown('100');
  if ((await width()) !== '1920px') fail(`after a reload ${await width()}`);
  if ((await page.evaluate(() => localStorage.getItem('orvikSize'))) !== '5') fail('orvikSize');

  await page.goto(`${base}/teletext?file=pub/P1A0.tti`);
  await shown('1A0');
  if ((await info()) !== 'A page file from the file areas: P1A0.tti') fail(`file mode: ${await info()}`);
  if (!asked.includes('/api/file/pub/P1A0.tti')) fail('/api/file was not asked');

  // A page file that goes away: the not-found text, and the page it showed stays drawn.
  const canvas = () => page.evaluate(() => document.getElementById('tt').toDataURL());
  const drawn = await canvas();
  unlinkSync(`${pub}/P1A0.tti`);
  await page.fill('#num', '100');
  await page.waitForFunction(() => document.getElementById('info').textContent === 'Page 100 not found.',
                             null, { polling: 50 });
  if ((await page.evaluate(() => data.page)) !== '1A0') fail('the page file\'s page went');
  if ((await canvas()) !== drawn) fail('the canvas changed');
  if ((await page.getAttribute('#tti', 'href')) !== '/tti/1A0') fail('the .tti link changed');

  // One that was never there: nothing taken for a page.
  await page.goto(`${base}/teletext?file=pub/nosuch.tti`);
  await page.waitForFunction(() => document.getElementById('info').textContent === 'Page 100 not found.',
                             null, { polling: 50 });
  if ((await page.evaluate(() => data)) !== null) fail('an empty answer became the page');
  if ((await page.inputValue('#num')) !== '') fail(`the box shows ${await page.inputValue('#num')}`);
  if ((await page.getAttribute('#tti', 'href')) !== null) fail('the .tti link was set');
  console.log('viewer checks passed');
});
