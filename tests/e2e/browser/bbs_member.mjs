// A member in Chromium: logs in through the form, replies from a message page, reacts with
// Love, and uploads a file through the upload page's own script, printing what res shows.
// Arguments: base URL, handle, password, message id, path of the file to upload.
import { runCheck } from './browser.mjs';

const [base, handle, password, messageId, file] = process.argv.slice(2);

await runCheck(async (page) => {
  await page.goto(`${base}/bbs/msg/${messageId}`);
  // Without a session the page is the login form, which comes back here afterwards.
  await page.fill('input[name=u]', handle);
  await page.fill('input[name=p]', password);
  await Promise.all([page.waitForURL(`**/bbs/msg/${messageId}`), page.click('form.narrow button')]);

  const reply = page.locator('form.compose');
  await reply.locator('textarea[name=body]').fill('Agreed, from the browser.\n');
  await Promise.all([page.waitForURL(/\/bbs\/msg\/\d+$/), reply.locator('button').click()]);
  if (page.url().endsWith(`/bbs/msg/${messageId}`)) throw new Error('the reply went nowhere');

  await page.goto(`${base}/bbs/msg/${messageId}`);
  await Promise.all([page.waitForURL(`**/bbs/msg/${messageId}`),
                     page.click('form.react button[title=Love]')]);
  const mine = await page.getAttribute('form.react button.mine', 'title');
  if (mine !== 'Love') throw new Error(`own reaction is ${mine}`);

  await page.goto(`${base}/bbs/upload`);
  await page.setInputFiles('#file', file);
  const name = await page.inputValue('#name');
  if (name !== 'my_photo__1_.jpg') throw new Error(`name filled as ${name}`);
  await page.fill('#desc', 'A photo');
  await page.click('#go');
  await page.waitForFunction(() => document.getElementById('res').textContent.startsWith('Uploaded'));
  console.log(await page.textContent('#res'));
});
