// The client's profile in a real session (Xvfb, WebKitWebDriver starting the client with --automation):
// - a preference the page writes just before a SIGTERM (SIGINT, SIGHUP), sent to every process of the client as a
//   logout or a service manager sends it, is in its local storage at the next start;
// - a service reply, here a preview's bytes fetched from a download address whose query carries the token, never
//   lands on disk under the user's folders, however cacheable the service says it is.
//
//   node profile_test.mjs <path-to-quillmere>

import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";
import {
  Driver,
  isAlive,
  newUser,
  processTree,
  sleep,
  startDisplay,
  waitFor,
} from "./webdriver.mjs";

const binary = process.argv[2];
if (!binary) {
  console.error("usage: profile_test.mjs <path-to-quillmere>");
  process.exit(2);
}

/** Every file under `folder` whose bytes hold one of `needles`, as "file: needle". */
function filesHolding(folder, needles) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile() && statSync(path).size > 0) {
        const bytes = readFileSync(path);
        for (const needle of needles)
          if (bytes.includes(needle)) found.push(`${path}: ${needle}`);
      }
    }
  };
  walk(folder);
  return found;
}

async function preferenceSurvivesSignal(display, signal) {
  const user = newUser(`signal-${signal}`);
  const driver = await Driver.start({
    ...process.env,
    ...user.env,
    DISPLAY: display,
  });
  try {
    const first = await driver.session(binary);
    const stamp = `written ${Date.now()} before ${signal}`;
    await first.exec(
      'localStorage.setItem("quillmere.signal-test", arguments[0])',
      stamp,
    );
    // As a logout or a service manager does: the signal goes to every process of the client at once.
    for (const pid of processTree(first.pid)) process.kill(pid, signal);
    await waitFor(
      `the client to end on ${signal}`,
      () => !isAlive(first.pid),
      10000,
    );
    await first.close();

    const second = await driver.session(binary);
    assert.equal(
      await second.exec('return localStorage.getItem("quillmere.signal-test")'),
      stamp,
      signal,
    );
    await second.close();
  } finally {
    driver.stop();
    rmSync(user.home, { recursive: true, force: true });
  }
  console.log(
    `ok - a preference written just before ${signal} is there at the next start`,
  );
}

async function previewBytesNeverOnDisk(display) {
  const token = `tok${Date.now()}SECRETSECRET`;
  const content = `preview bytes ${Math.random().toString(36).slice(2)} of a document`;
  const server = http.createServer((request, reply) => {
    // As cacheable as a server can make it: a disk cache would keep it.
    reply.writeHead(200, {
      "Content-Type": "text/plain",
      "Access-Control-Allow-Origin": "quillmere://app",
      "Cache-Control": "public, max-age=86400",
      "Last-Modified": new Date(0).toUTCString(),
    });
    reply.end(content);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = `http://127.0.0.1:${server.address().port}/api/download/a.txt?Authorization=${token}`;
  const user = newUser("no-disk-cache");
  const driver = await Driver.start({
    ...process.env,
    ...user.env,
    DISPLAY: display,
  });
  try {
    const session = await driver.session(binary);
    const fetched = await session.execAsync(
      "const done = arguments[arguments.length - 1]; fetch(arguments[0]).then((r) => r.text()).then(done, (e) => done(String(e)))",
      address,
    );
    assert.equal(fetched, content);
    // The same as an image and a video element would load it.
    await session.execAsync(
      'const done = arguments[arguments.length - 1]; const v = document.createElement("video"); v.onerror = v.onloadeddata = () => done(1); v.src = arguments[0]; document.body.append(v)',
      address,
    );
    // The engine's disk cache writes a record a moment after the reply; this is long enough for it to show.
    await sleep(3000);
    process.kill(session.pid, "SIGTERM");
    await waitFor("the client to end", () => !isAlive(session.pid), 10000);
    await session.close();
    const onDisk = filesHolding(user.home, [token, content]).filter(
      (line) => !line.startsWith(user.runtime),
    );
    assert.deepEqual(onDisk, [], "nothing of the reply under the user folders");
  } finally {
    driver.stop();
    server.close();
    rmSync(user.home, { recursive: true, force: true });
  }
  console.log(
    "ok - a preview fetched with the token leaves neither bytes nor token on disk",
  );
}

const { xvfb, display } = await startDisplay();
try {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"])
    await preferenceSurvivesSignal(display, signal);
  await previewBytesNeverOnDisk(display);
} finally {
  xvfb.kill();
}
