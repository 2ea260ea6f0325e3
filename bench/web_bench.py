"""The browser edition's figures, measured in headless Chromium (tools/bench-web runs it).

Usage: web_bench.py PAGE [--runs N] [--idle SECONDS] [--keys N]

The page is served as ./play --web serves it (tools/serve-web: its files compressed as the build
left them beside them, in the encoding that the browser takes).
- First screen: the time from the navigation's start to the end of the first show of the
  screen (the page's zelmoPage.firstShow), each run in a browser with a fresh profile; the
  median and the range of N runs, beside a page of the same 25 x 80 text in a <pre> measured
  in the same runs (to the moment its text is in the page), on the loopback and with Chromium's
  network emulation at 1.6 Mbit/s and 150 ms of latency. On the loopback also the browser's own
  first paint of text (first-contentful-paint) of both pages, the moment the player sees it.
- Size: the module and the script, as served and compressed (gzip -9, and brotli as the build
  made it), next to the page; and the module that plays recordings, which the page loads only
  for a replay.
- Script while waiting: Chromium's ScriptDuration over SECONDS at the command prompt, per second.
- Restyling while waiting: Chromium's RecalcStyleCount over SECONDS at a blinking RED command
  prompt (the game of seed 7), per second; the blinking (RED) and the cursor must not make the
  browser look at the page's style again.
- Text size: the screen's font size in pixels in a window of 1280 x 800, and on a phone's
  touch screen of 844 x 390 held on its side.
- A key's effect: at the command prompt, from the keydown event of a key that the game only
  echoes (9) to the end of the show that follows, and to the next frame after it.
- A command with its save: at the command prompt, from the keydown event of a long range scan
  (2) until the game waits for the next key, the game in progress written to the browser's
  storage in between.
"""
import argparse
import gzip
import html
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import harness  # noqa: E402


# The anchor of the first screen: the game's welcome screen as plain text in a <pre>, the moment
# its text is in the page noted as the page's own firstShow is.
PRE_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Zelmo</title></head>
<body style="background:#0000AA;color:#AAAAAA"><pre id="screen">%s</pre>
<script>window.zelmoPage = { firstShow: performance.now() };</script></body></html>
"""

# Chromium's network emulation of a slow mobile link.
SLOW = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
        "uploadThroughput": 1.6e6 / 8}


# The browser's first paint of text, in milliseconds after the navigation (0 while none).
FIRST_PAINT = """
var paint = performance.getEntriesByName('first-contentful-paint');
return paint.length ? paint[0].startTime : 0;
"""


def first_screens(server, runs, query="", network=None, paints=None):
    """The first screen of each of the runs, in milliseconds after the navigation; the first
    paint of text of each goes into `paints` where it is given."""
    times = []
    for _ in range(runs):
        browser = harness.Browser()
        try:
            if network:
                browser.driver.execute_cdp_cmd("Network.enable", {})
                browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", network)
            browser.open(server.url(query))
            deadline = time.monotonic() + 60
            while not browser.js("return typeof zelmoPage !== 'undefined' && zelmoPage.firstShow"):
                if time.monotonic() > deadline:
                    raise SystemExit("the page never showed its first screen")
                time.sleep(0.01)
            times.append(browser.js("return zelmoPage.firstShow"))
            while paints is not None and not browser.js(FIRST_PAINT):
                if time.monotonic() > deadline:
                    raise SystemExit("the page was never painted")
                time.sleep(0.01)
            if paints is not None:
                paints.append(browser.js(FIRST_PAINT))
        finally:
            browser.quit()
    return times


class ServedPage:
    """The page's files and the <pre> page (pre.html) in a folder served by tools/serve-web."""

    def __init__(self, page, text):
        self.folder = tempfile.mkdtemp(prefix="zelmo-bench-")
        for name in os.listdir(page):
            os.symlink(os.path.join(os.path.abspath(page), name), os.path.join(self.folder, name))
        pre = (PRE_PAGE % html.escape(text)).encode("utf-8")
        with open(os.path.join(self.folder, "pre.html"), "wb") as f:
            f.write(pre)
        with open(os.path.join(self.folder, "pre.html.gz"), "wb") as f:
            f.write(gzip.compress(pre, 9, mtime=0))
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tools", "serve-web"), self.folder, "0"],
            stdout=subprocess.PIPE, text=True)
        # "Zelmo is served on http://127.0.0.1:PORT/ (Ctrl-C stops it)", once it listens.
        self.address = self.server.stdout.readline().split()[4]

    def url(self, query=""):
        return self.address + query

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


def welcome_text(server):
    """The text of the page's first screen, as it shows it."""
    browser = harness.Browser()
    try:
        browser.open(server.url())
        browser.wait_text("Do you wish to receive instructions")
        return "\n".join(browser.rows())
    finally:
        browser.quit()


def sizes(page):
    result = {}
    for name in ("zelmo.wasm", "zelmo.js", "page.js", "index.html", "zelmo-replay.wasm",
                 "zelmo-replay.js"):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        brotli = os.path.join(page, name + ".br")
        result[name] = (len(data), len(gzip.compress(data, 9)),
                        os.path.getsize(brotli) if os.path.exists(brotli) else 0)
    return result


def to_prompt(browser, server, query=""):
    browser.open(server.url(query))
    browser.wait_text("Do you wish to receive instructions")
    browser.type_game_keys("nn0 ")
    browser.wait_text("COMMAND:*")
    browser.wait_for_key_wait()


def idle_script(server, seconds):
    browser = harness.Browser()
    try:
        to_prompt(browser, server)
        time.sleep(0.5)
        browser.driver.execute_cdp_cmd("Performance.enable", {})

        def script():
            metrics = browser.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
            return {m["name"]: m["value"] for m in metrics}["ScriptDuration"]

        before = script()
        time.sleep(seconds)
        return (script() - before) * 1000 / seconds
    finally:
        browser.quit()


def idle_restyling(server, seconds):
    browser = harness.Browser()
    try:
        to_prompt(browser, server, "?seed=7")
        if "RED" not in browser.rows()[4]:
            raise SystemExit("the game of seed 7 does not start in RED")
        time.sleep(0.5)
        browser.driver.execute_cdp_cmd("Performance.enable", {})

        def count():
            metrics = browser.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
            return {m["name"]: m["value"] for m in metrics}["RecalcStyleCount"]

        before = count()
        time.sleep(seconds)
        return (count() - before) / seconds
    finally:
        browser.quit()


def text_sizes(server):
    sizes = {}
    desktop = harness.Browser()
    try:
        desktop.viewport(1280, 800)
        to_prompt(desktop, server)
        sizes["1280 x 800"] = desktop.js("return zelmoPage.textSize")
    finally:
        desktop.quit()
    phone = harness.Browser(mobile={"deviceMetrics": {"width": 844, "height": 390,
                                                      "pixelRatio": 2, "touch": True}})
    try:
        to_prompt(phone, server)
        sizes["844 x 390, touch"] = phone.js("return zelmoPage.textSize")
    finally:
        phone.quit()
    return sizes


# Wraps the page's show to note when the show after a key ends, and the frame after it.
MEASURE = """
window.zelmoBench = [];
let pressed = 0;
document.addEventListener('keydown', e => { pressed = e.timeStamp; }, true);
const show = zelmoPage.show;
zelmoPage.show = function () {
  show.apply(this, arguments);
  if (!pressed) return;
  const key = pressed, shown = performance.now();
  pressed = 0;
  requestAnimationFrame(frame => zelmoBench.push([shown - key, frame - key]));
};
"""


def key_effect(server, keys):
    browser = harness.Browser()
    try:
        to_prompt(browser, server)
        browser.js(MEASURE)
        for _ in range(keys):
            browser.wait_for_key_wait()
            browser.keys("9")
            time.sleep(0.05)
        time.sleep(0.2)
        return browser.js("return zelmoBench")
    finally:
        browser.quit()


# Notes when the game waits for a key again after a keydown.
MEASURE_WAIT = """
window.zelmoBench = [];
let pressed = 0;
document.addEventListener('keydown', e => { pressed = e.timeStamp; }, true);
const whenInput = zelmoPage.whenInput;
zelmoPage.whenInput = function (wake) {
  whenInput.apply(this, arguments);
  if (pressed && zelmoPage.waiting()) {
    zelmoBench.push(performance.now() - pressed);
    pressed = 0;
  }
};
"""


def command_with_save(server, keys):
    browser = harness.Browser()
    try:
        to_prompt(browser, server)
        browser.js(MEASURE_WAIT)
        for _ in range(keys):
            browser.wait_for_key_wait()
            browser.keys("2")
            time.sleep(0.05)
        browser.wait_for_key_wait()
        return browser.js("return zelmoBench")
    finally:
        browser.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--idle", type=float, default=5)
    parser.add_argument("--keys", type=int, default=21)
    args = parser.parse_args()
    missing = harness.missing_tools()
    if missing:
        raise SystemExit("the browser figures need " + ", ".join(missing)
                         + " (tools/install-deps web)")
    server = harness.Server(args.page)
    try:
        text = welcome_text(server)
    finally:
        server.close()
    server = ServedPage(args.page, text)
    try:
        # The page and its anchor in turns, so that both see the same machine.
        first, pre, first_slow, pre_slow = [], [], [], []
        painted, pre_painted = [], []
        for _ in range(args.runs):
            first += first_screens(server, 1, paints=painted)
            pre += first_screens(server, 1, "pre.html", paints=pre_painted)
        for _ in range(max(3, args.runs // 3)):
            first_slow += first_screens(server, 1, network=SLOW)
            pre_slow += first_screens(server, 1, "pre.html", network=SLOW)
        size = sizes(args.page)
        idle = idle_script(server, args.idle)
        restyling = idle_restyling(server, args.idle)
        text = text_sizes(server)
        effects = key_effect(server, args.keys)
        commands = command_with_save(server, args.keys)
    finally:
        server.close()
    module = size["zelmo.wasm"][1] + size["zelmo.js"][1]
    to_dom = [a for a, _ in effects]
    to_frame = [b for _, b in effects]
    print(f"{'':44}{'figure':>18}   {'target':<24}result")
    ratio = statistics.median(first) / statistics.median(pre)
    print(f"{'first screen after navigation, median':44}{statistics.median(first):>15.0f} ms")
    print(f"{'  fastest-slowest of %d fresh profiles' % len(first):44}"
          f"{min(first):>9.0f}-{max(first):.0f} ms")
    print(f"{'  the <pre> page of its text, median':44}{statistics.median(pre):>15.1f} ms")
    print(f"{'  the page against the <pre> page':44}{ratio:>16.1f} x"
          f"   {'<= 2 x':<24}{'met' if ratio <= 2 else 'missed'}")
    print(f"{'  first paint of text, the page / <pre>':44}"
          f"{statistics.median(painted):>8.0f} / {statistics.median(pre_painted):.0f} ms")
    slow = statistics.median(first_slow)
    print(f"{'first screen at 1.6 Mbit/s, 150 ms, median':44}{slow:>15.0f} ms"
          f"   {'<= 1500 ms':<24}{'met' if slow <= 1500 else 'missed'}")
    print(f"{'  fastest-slowest of %d fresh profiles' % len(first_slow):44}"
          f"{min(first_slow):>9.0f}-{max(first_slow):.0f} ms")
    print(f"{'  the <pre> page of its text, median':44}{statistics.median(pre_slow):>15.0f} ms")
    print(f"{'module and script, compressed':44}{module / 1024:>15.1f} KB"
          f"   {'<= 120 KB':<24}{'met' if module <= 120 * 1024 else 'missed'}")
    for name, (raw, packed, brotli) in size.items():
        print(f"{'  ' + name + ' as served / gzip / brotli':44}"
              f"{raw / 1024:>8.1f} / {packed / 1024:.1f} / {brotli / 1024:.1f} KB")
    print(f"{'script while waiting for a key, per second':44}{idle:>15.3f} ms"
          f"   {'0 ms':<24}{'met' if idle == 0 else 'missed'}")
    print(f"{'restyling at a blinking RED prompt, per second':44}{restyling:>12.1f} /s"
          f"   {'<= 3.7 /s (2 a phase)':<24}{'met' if restyling <= 2 * 1.87 else 'missed'}")
    for name, size in text.items():
        target = ">= 10 px" if "touch" in name else ""
        result = ("met" if size >= 10 else "missed") if target else ""
        print(f"{'text size, ' + name:44}{size:>15.1f} px   {target:<24}{result}")
    print(f"{'key echo: keydown to the shown screen, median':44}"
          f"{statistics.median(to_dom):>15.2f} ms   {'< 16 ms (one frame)':<24}"
          f"{'met' if max(to_dom) < 16 else 'missed'}")
    print(f"{'  slowest of %d keys' % len(to_dom):44}{max(to_dom):>15.2f} ms")
    print(f"{'  keydown to the next frame, median / slowest':44}"
          f"{statistics.median(to_frame):>8.2f} / {max(to_frame):.2f} ms")
    print(f"{'a scan and its save, to the next wait, median':44}"
          f"{statistics.median(commands):>15.2f} ms")
    print(f"{'  slowest of %d scans' % len(commands):44}{max(commands):>15.2f} ms")


if __name__ == "__main__":
    main()
