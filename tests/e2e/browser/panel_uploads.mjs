// Logs in to the sysop panel and uses its three upload boxes as a sysop would: a file chosen
// (its name filled in from it), the button, the answer beside it and the page reloaded; then
// deletes a file of the area through its button, the confirmation accepted. Prints what it saw.
// usage: node panel_uploads.mjs base-url handle password
import { logInToPanel, runCheck } from './browser.mjs';

await runCheck(async (page) => {
  const [base, handle, password] = process.argv.slice(2);
  const confirmations = await logInToPanel(page, base, handle, password);

  // Chooses the file, clicks the button and waits for the answer and the reload after it.
  const upload = async (path, picker, nameField, button, answer, file, kind) => {
    await page.goto(base + path);
    if (kind) await page.selectOption('#ww', kind);
    await page.setInputFiles('#' + picker, file);
    if (nameField) console.log('name: ' + (await page.inputValue('#' + nameField)));
    await page.click('#' + button);
    await page.waitForFunction((id) => document.getElementById(id).textContent !== '', answer);
    console.log('answer: ' + (await page.textContent('#' + answer)));
    await page.waitForNavigation({ timeout: 5000 });
  };
  await upload('/sysop/files?a=games', 'sf', 'sn', 'sb', 'sr',
               { name: 'my game (1).zip', mimeType: 'application/zip', buffer: Buffer.from('PK zip') });
  console.log('listed: ' + (await page.locator('a', { hasText: 'my_game__1_.zip' }).count()));
  await upload('/sysop/screens', 'wf', 'wn', 'wb', 'wr',
               { name: 'news.ans', mimeType: 'text/plain', buffer: Buffer.from('\x1b[32mNews') }, 'bulletins');
  await upload('/sysop/pages', 'tf', '', 'tb', 'tr',
               { name: 'P1B0.tti', mimeType: 'text/plain', buffer: Buffer.from('DE,From the browser\r\nPN,1B000\r\nOL,1,Hi\r\n') });
  console.log('page row: ' + (await page.locator('tr', { hasText: 'From the browser' }).count()));

  await page.goto(base + '/sysop/files?a=games');
  const row = page.locator('tr', { hasText: 'my_game__1_.zip' });
  await Promise.all([page.waitForNavigation(), row.locator('button[value=delete]').click()]);
  console.log('ok: ' + (await page.innerText('p.ok')));
  for (const c of confirmations) console.log('asked: ' + c);
});
