// Fills in the first-run setup of a fresh board and prints the page it lands on.
// usage: node panel_setup.mjs base-url
import { runCheck } from './browser.mjs';

await runCheck(async (page) => {
  const base = process.argv[2];
  await page.goto(base + '/setup');
  await page.fill('input[name=name]', 'Browser Board');
  await page.fill('input[name=u]', 'Chief');
  await page.fill('input[name=l]', 'Up the hill');
  await page.fill('input[name=p]', 'password1');
  await page.fill('input[name=p2]', 'password1');
  await Promise.all([page.waitForNavigation(), page.click('button')]);
  console.log(await page.innerText('main'));
});
