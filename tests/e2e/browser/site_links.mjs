// The public site in Chromium: the home page's style sheet is applied, its links lead to a
// message, a file area and a preview, every text from data shows as text (no element or
// attribute made from it), and another origin may fetch /api/status but not /health.
// Arguments: the board's address, the texts expected (JSON), a free port for the other origin.
import { runCheck } from './browser.mjs';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [base, textsJson, otherPort] = process.argv.slice(2);
const texts = JSON.parse(textsJson);
const allowed = new Set(['href', 'src', 'style', 'alt', 'class', 'lang', 'charset', 'name',
  'content', 'rel', 'type', 'title']);

// The text as the page holds it (innerText would fold runs of spaces).
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

function check(ok, what) {
  if (!ok) throw new Error(what);
}

// No attribute but the pages' own, and no element a page doesn't write.
async function checkMarkup(page, where) {
  const bad = await page.evaluate((names) => {
    const out = [];
    for (const el of document.querySelectorAll('*')) {
      if (['SCRIPT', 'IFRAME', 'IMG', 'I', 'U', 'S'].includes(el.tagName) &&
          !(el.tagName === 'IMG' && el.getAttribute('src').startsWith('/file/'))) {
        out.push(el.tagName);
      }
      for (const a of el.attributes) if (!names.includes(a.name)) out.push(a.name);
    }
    return out;
  }, [...allowed]);
  check(bad.length === 0, `${where}: made from data: ${bad.join(',')}`);
}

await runCheck(async (page) => {
  await page.goto(base + '/');
  const header = await page.$eval('header', (h) => getComputedStyle(h).backgroundColor);
  check(header === 'rgb(0, 0, 192)', 'header bar: ' + header);
  const nav = await page.$eval('header nav a', (a) => getComputedStyle(a).color);
  check(nav === 'rgb(0, 255, 255)', 'navigation: ' + nav);
  const cards = await page.$$eval('.grid .card', (c) => c.length);
  check(cards === 4, 'cards: ' + cards);
  await checkMarkup(page, 'home');
  const bodyText = await text(page, 'main');
  check(bodyText.includes(texts.subject), 'home shows the subject as text');

  await page.click('main a[href^="/msg/"]');
  await page.waitForLoadState();
  check(await text(page, 'h1') === texts.subject, 'message heading');
  check((await text(page, 'main')).includes(texts.from), 'writer as text');
  check((await text(page, 'main p')) === texts.area, 'area link text');
  await checkMarkup(page, 'message');

  await page.goto(base + '/');
  await page.click('header nav a[href="/files"]');
  await page.waitForLoadState();
  await checkMarkup(page, 'index');
  await page.click(`main a:text-is(${JSON.stringify(texts.fileArea)})`);
  await page.waitForLoadState();
  check(await text(page, 'h1') === texts.fileArea, 'area heading: ' + page.url());
  check((await text(page, 'main')).includes(texts.description),
    'description as text: ' + await text(page, 'main'));
  await checkMarkup(page, 'area');
  await page.click('main a:text-is("read it")');
  await page.waitForLoadState();
  check(await text(page, 'h1') === texts.fileName, 'preview heading: ' + page.url());
  check((await text(page, 'pre')).includes(texts.content), 'preview content');
  await checkMarkup(page, 'preview');
  const download = await page.$eval('main a:text-is("download it")', (a) => a.href);
  const got = await (await fetch(download)).text();
  check(got.includes(texts.content), 'download link: ' + download);

  // Another origin: a page served by python's http.server on a loopback port of its own.
  const folder = mkdtempSync(join(tmpdir(), 'orvik-origin-'));
  writeFileSync(join(folder, 'index.html'), '<!DOCTYPE html><title>other</title>');
  const server = spawn('/usr/bin/python3', ['-m', 'http.server', otherPort, '--bind', '127.0.0.1'],
    { cwd: folder, stdio: 'ignore' });
  try {
    const origin = `http://127.0.0.1:${otherPort}/`;
    for (let i = 0; i < 100; i++) {
      try { if ((await fetch(origin)).ok) break; } catch { /* not up yet */ }
      await new Promise((r) => setTimeout(r, 100));
    }
    await page.goto(origin);
    const result = await page.evaluate(async (b) => {
      const one = async (path) => {
        try { return (await (await fetch(b + path)).json()).name !== undefined ? 'named' : 'read'; }
        catch { return 'refused'; }
      };
      return [await one('/api/status'), await one('/health')];
    }, base);
    check(result[0] === 'named', '/api/status from another origin: ' + result[0]);
    check(result[1] === 'refused', '/health from another origin: ' + result[1]);
  } finally {
    server.kill();
    rmSync(folder, { recursive: true, force: true });
  }
  console.log('site checks passed');
});
