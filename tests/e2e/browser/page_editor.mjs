// The web page editor as a co-sysop: a new page 300 with typed text, a colour code button, a
// mosaic drawn with the mouse, a description and a Fastext link, saved and read back through
// /api/page; a bold style at a cell; a template put on and saved; a new subpage saved as ok:1.
// Arguments: base URL, handle, password.
import { runCheck } from './browser.mjs';

const [base, handle, password] = process.argv.slice(2);
const fail = (why) => { throw new Error(why); };

await runCheck(async (page) => {
  // Tall enough that nothing scrolls: the mouse works in window coordinates.
  await page.setViewportSize({ width: 1400, height: 1600 });
  await page.goto(`${base}/bbs/edit?page=300`);
  await page.fill('input[name=u]', handle);
  await page.fill('input[name=p]', password);
  await Promise.all([page.waitForURL('**/bbs/edit**'), page.click('form.narrow button')]);
  await page.goto(`${base}/bbs/edit?page=300`);
  await page.waitForFunction(() => document.getElementById('subs').textContent === 'a new page');
  const box = await page.locator('#tt').boundingBox();
  const scale = box.width / 480;
  const cell = (row, col, dx = 6, dy = 10) =>
    ({ x: box.x + (col * 12 + dx) * scale, y: box.y + (row * 20 + dy) * scale });
  const clickCell = async (row, col) => { const p = cell(row, col); await page.mouse.click(p.x, p.y); };
  const message = (start) => page.waitForFunction(
      (s) => document.getElementById('msg').textContent.startsWith(s), start)
    .catch(async () => fail(`message "${await page.textContent('#msg')}", not "${start}"`));
  const pageJson = () => page.evaluate(() => fetch('/api/page/300').then((r) => r.json()));
  const cellsOf = (j) => Buffer.from(j.cells, 'base64');

  await clickCell(2, 0);
  await page.keyboard.type('HELLO');
  await clickCell(3, 0);
  await page.click('#codes button[title="code 17"]');
  await page.check('#drawmode');
  const from = cell(3, 1, 2, 3), to = cell(3, 3, 10, 3);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await page.uncheck('#drawmode');
  await page.fill('#desc', 'Weather');
  await page.fill('#l0', '100');
  await page.click('#save');
  await message('Saved page 300, subpage 1 at ');

  const saved = await pageJson();
  const cells = cellsOf(saved);
  if (cells.subarray(80, 85).toString() !== 'HELLO') fail(`row 2 is ${cells.subarray(80, 85)}`);
  if (cells[120] !== 17) fail(`row 3 column 0 holds ${cells[120]}`);
  for (const col of [1, 2, 3])
    if ((cells[120 + col] & 0x23) !== 0x23) fail(`mosaic at column ${col} is ${cells[120 + col]}`);
  if (saved.links[0] !== '100') fail(`first link ${saved.links[0]}`);
  if (saved.desc !== 'Weather') fail(`description ${saved.desc}`);

  await clickCell(5, 2);
  await page.check('#stb');
  await page.click('#style');
  await message('Font style set at row 5, column 2.');
  const edited = await page.evaluate(() => fetch('/bbs/editload/300').then((r) => r.json()));
  if (!(edited.enh || []).some((e) => e[0] === 5 && e[1] === 2 && e[2] === 46))
    fail(`no font style in ${JSON.stringify(edited.enh)}`);

  await page.selectOption('#tpl', 'plain');
  await page.click('#usetpl');
  await message('Template plain put on the page: Save to keep it.');
  await page.click('#save');
  await message('Saved page 300, subpage 1 at ');
  if (cellsOf(await pageJson()).subarray(160, 166).toString() !== 'TPLROW') fail('the template was not saved');

  await page.click('#adds');
  if ((await page.textContent('#subs')) !== 'subpage 2 (new)') fail(await page.textContent('#subs'));
  const answer = page.waitForResponse((r) => r.url().endsWith('/bbs/editsave'));
  await page.click('#save');
  const text = await (await answer).text();
  if (text !== 'ok:1') fail(`new subpage saved as ${text}`);
  await message('Saved page 300, subpage 2 at ');
  if ((await page.textContent('#subs')) !== 'subpage 2 of 2') fail(await page.textContent('#subs'));
  console.log('editor checks passed');
});
