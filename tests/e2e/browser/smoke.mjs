// Opens the address given and prints the text of its body: the harness's own check.
import { runCheck } from './browser.mjs';

await runCheck(async (page) => {
  await page.goto(process.argv[2]);
  console.log(await page.innerText('body'));
});
