// /term as a caller: nothing asked of any host but the board's, the emulator's files from the
// board, the welcome screen and a log-on to the main menu through the terminal, the resize
// frame and the node's new size, wss over https, and the red closing line once the server
// stops (this script stops it). Arguments: http base, https base, handle, password, the server's process id.
import { runCheck } from './browser.mjs';

const [base, httpsBase, handle, password, pid] = process.argv.slice(2);
const fail = (why) => { throw new Error(why); };
const screen = (page) => page.evaluate(() => {
  const b = term.buffer.active, lines = [];
  for (let i = 0; i < b.length; i++) lines.push(b.getLine(i).translateToString(true));
  return lines.join('\n');
});
const waitFor = (page, text) => page.waitForFunction((t) => {
  const b = term.buffer.active;
  for (let i = 0; i < b.length; i++) if (b.getLine(i).translateToString(true).includes(t)) return true;
  return false;
}, text, { timeout: 20000 }).catch(async () => fail(`"${text}" never showed:\n${await screen(page)}`));

await runCheck(async (page, browser) => {
  const secure = await browser.newContext({ ignoreHTTPSErrors: true });
  const sp = await secure.newPage();
  const socket = new Promise((resolve) => sp.on('websocket', (ws) => resolve(ws.url())));
  await sp.goto(`${httpsBase}/term`);
  const wsUrl = await socket;
  if (!wsUrl.startsWith(httpsBase.replace('https:', 'wss:') + '/ws?cols=')) fail(`over https: ${wsUrl}`);
  await waitFor(sp, 'Your handle');
  await secure.close();

  const asked = [];
  page.on('request', (r) => asked.push(r.url()));
  const sent = [];
  page.on('websocket', (ws) => ws.on('framesent', (f) => sent.push(String(f.payload))));
  await page.setViewportSize({ width: 1000, height: 600 });
  await page.goto(`${base}/term`);
  await waitFor(page, 'Your handle');
  const elsewhere = asked.filter((u) => !u.startsWith(base + '/'));
  if (elsewhere.length) fail(`asked of other hosts: ${elsewhere.join(' ')}`);
  for (const f of ['/emulator/xterm.js', '/emulator/xterm.css', '/emulator/addon-fit.js'])
    if (!asked.includes(base + f)) fail(`${f} not fetched from the board`);
  if (!(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea'))))
    fail('the terminal does not have the focus');

  await page.keyboard.type(handle + '\r');
  await waitFor(page, 'Password');
  await page.keyboard.type(password + '\r');
  const deadline = Date.now() + 20000;
  while (!(await screen(page)).includes('Main ')) {
    if (Date.now() > deadline) fail(`no main menu:\n${await screen(page)}`);
    if ((await screen(page)).includes('Press a key')) await page.keyboard.press('Space');
    await page.waitForTimeout(300);
  }

  // The fit runs after the viewport changes: wait for the new size, not the one before it.
  const before = await page.evaluate(() => `${term.cols},${term.rows}`);
  await page.setViewportSize({ width: 800, height: 500 });
  const size = await page.waitForFunction(
    (was) => `${term.cols},${term.rows}` !== was && { cols: term.cols, rows: term.rows },
    before, { timeout: 20000 })
    .catch(() => fail(`the terminal kept its size ${before} after the viewport shrank`))
    .then((h) => h.jsonValue());
  const frame = `resize:${size.cols},${size.rows}`;
  for (let i = 0; i < 50 && !sent.includes(frame); i++) await page.waitForTimeout(100);
  if (!sent.includes(frame)) fail(`no ${frame} frame; sent ${JSON.stringify(sent.slice(-3))}`);
  // The caller's settings show the node's screen size.
  await page.keyboard.type('S');
  await waitFor(page, `Screen size       ${size.cols} x ${size.rows}`);

  process.kill(Number(pid), 'SIGTERM');
  await waitFor(page, '[the connection has closed: reload the page to call again]');
  console.log('terminal checks passed');
});
