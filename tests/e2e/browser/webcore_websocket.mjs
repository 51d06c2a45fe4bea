// The browser's own WebSocket against the board: the web terminal with a size, the web
// terminal offering "binary", telnet offering "telnet"; each gets the board's first bytes, and
// OFF typed at the handle prompt of the web terminal ends it with the close code 1005 (the
// board's close frame carries no status). Argument: the board's http base, http://HOST:PORT.
import { runCheck } from './browser.mjs';

const base = process.argv[2];

await runCheck(async (page) => {
  await page.goto(base + '/nosuch');
  const results = await page.evaluate(async (wsBase) => {
    // Opens the socket and collects what arrives until `until` holds for the text so far.
    function open(path, protocols, until, typeAtEnd) {
      return new Promise((resolve, reject) => {
        const ws = protocols ? new WebSocket(wsBase + path, protocols) : new WebSocket(wsBase + path);
        ws.binaryType = 'arraybuffer';
        const bytes = [];
        let typed = false;
        const timer = setTimeout(() => reject(new Error(path + ': nothing in time; got ' +
                                                        bytes.length + ' bytes')), 10000);
        ws.onmessage = (e) => {
          bytes.push(...new Uint8Array(e.data));
          const text = new TextDecoder().decode(new Uint8Array(bytes));
          if (!typed && until(text, bytes)) {
            typed = true;
            if (typeAtEnd) {
              ws.send(typeAtEnd);
            } else {
              clearTimeout(timer);
              const answer = { path, protocol: ws.protocol, first: bytes.slice(0, 3) };
              ws.close();
              resolve(answer);
            }
          }
        };
        ws.onclose = (e) => {
          clearTimeout(timer);
          if (typeAtEnd) resolve({ path, protocol: ws.protocol, code: e.code, typed });
        };
        ws.onerror = () => { if (!typeAtEnd) reject(new Error(path + ': error event')); };
      });
    }
    const some = (text, bytes) => bytes.length > 0;
    return [
      await open('/ws?cols=100&rows=30', null, some),
      await open('/ws', ['binary'], some),
      await open('/telnet', ['telnet'], some),
      await open('/ws?cols=100&rows=30', null, (text) => text.includes('handle'), 'OFF\r'),
    ];
  }, base.replace(/^http/, 'ws'));

  const [sized, binary, telnet, off] = results;
  const fail = (why) => { throw new Error(why + ': ' + JSON.stringify(results)); };
  if (sized.protocol !== '') fail('a protocol named on /ws unasked');
  if (binary.protocol !== 'binary') fail('binary not named back');
  if (telnet.protocol !== 'telnet') fail('telnet not named back');
  if (telnet.first[0] !== 255) fail('telnet mode does not begin with an option offer');
  if (binary.first[0] === 255) fail('the web terminal sent telnet bytes');
  if (!off.typed || off.code !== 1005) fail('OFF did not end the call with 1005');
  console.log('ok ' + JSON.stringify(results));
});
