// Logs in to the sysop panel, deletes one user and merges two through their buttons, the
// browser's confirmations accepted, and prints each ok line.
// usage: node panel_users.mjs base-url handle password
import { logInToPanel, runCheck } from './browser.mjs';

await runCheck(async (page) => {
  const [base, handle, password] = process.argv.slice(2);
  const confirmations = await logInToPanel(page, base, handle, password);
  await page.goto(base + '/sysop/users');
  const gone = page.locator('tr', { hasText: 'Gone' }).locator('button[value=delete]');
  await Promise.all([page.waitForNavigation(), gone.click()]);
  console.log('ok: ' + (await page.innerText('p.ok')));
  await page.selectOption('select[name=a]', { label: 'Anne' });
  await page.selectOption('select[name=b]', { label: 'Bert' });
  await Promise.all([page.waitForNavigation(), page.click('text=Merge >> xpath=self::button')]);
  console.log('ok: ' + (await page.innerText('p.ok')));
  for (const c of confirmations) console.log('asked: ' + c);
});
