"""The browser edition's figures, measured in headless Chromium (tools/bench-web runs it).

Usage: web_bench.py PAGE [--runs N] [--idle SECONDS] [--keys N]

- First screen: the time from the navigation's start to the end of the first show of the
  screen (the page's zelmoPage.firstShow), each run in a browser with a fresh profile; the
  median and the range of N runs.
- Size: the module and the script, as served and compressed (gzip -9), next to the page.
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
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "web"))
import harness  # noqa: E402


def first_screens(server, runs):
    times = []
    for _ in range(runs):
        browser = harness.Browser()
        try:
            browser.open(server.url())
            deadline = time.monotonic() + 10
            while not browser.js("return zelmoPage.firstShow"):
                if time.monotonic() > deadline:
                    raise SystemExit("the page never showed its first screen")
                time.sleep(0.01)
            times.append(browser.js("return zelmoPage.firstShow"))
        finally:
            browser.quit()
    return times


def sizes(page):
    result = {}
    for name in ("zelmo.wasm", "zelmo.js", "page.js", "index.html"):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        result[name] = (len(data), len(gzip.compress(data, 9)))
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
        first = first_screens(server, args.runs)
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
    print(f"{'first screen after navigation, median':44}{statistics.median(first):>15.0f} ms"
          f"   {'<= 150 ms':<24}{'met' if statistics.median(first) <= 150 else 'missed'}")
    print(f"{'  fastest-slowest of %d fresh profiles' % len(first):44}"
          f"{min(first):>9.0f}-{max(first):.0f} ms")
    print(f"{'module and script, compressed':44}{module / 1024:>15.1f} KB"
          f"   {'<= 120 KB':<24}{'met' if module <= 120 * 1024 else 'missed'}")
    for name, (raw, packed) in size.items():
        print(f"{'  ' + name + ' as served / compressed':44}"
              f"{raw / 1024:>8.1f} / {packed / 1024:.1f} KB")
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
