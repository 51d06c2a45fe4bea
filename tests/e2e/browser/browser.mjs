// The one way the end-to-end scripts start a browser: the system's Chromium (found on PATH, or
// ORVIK_CHROMIUM), headless, with no background networking, which this machine's closed
// network would refuse.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';

export function chromiumPath() {
  if (process.env.ORVIK_CHROMIUM) return process.env.ORVIK_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
    .toString().trim();
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Runs the check with a fresh page; a failure prints its reason and exits 1, so the C++ test
// that started the script sees the exit code and the text.
export async function runCheck(check) {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await check(page, browser);
    await browser.close();
    process.exit(0);
  } catch (e) {
    console.error(String(e && e.stack || e));
    await browser.close().catch(() => {});
    process.exit(1);
  }
}

// Logs in to the sysop panel with every confirmation the page asks for from then on accepted;
// the texts of those asked, filled as they come.
export async function logInToPanel(page, base, handle, password) {
  const confirmations = [];
  page.on('dialog', (dialog) => {
    confirmations.push(dialog.message());
    dialog.accept();
  });
  await page.goto(base + '/sysop');
  await page.fill('input[name=u]', handle);
  await page.fill('input[name=p]', password);
  await Promise.all([page.waitForNavigation(), page.click('button')]);
  return confirmations;
}
