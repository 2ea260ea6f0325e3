"""The browser tests' harness: the page served from a private server, a headless Chromium with
a fresh profile driven through chromedriver, and the game's screen read off the page.

Everything the tests see comes from the page's screen element: its 25 rows of 80 characters
and the classes of their cells (f<foreground>, b<background>, k when blinking).
"""
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77  # what CTest counts as a skipped test


def skip(message):
    print(f"SKIPPED: {message}", flush=True)
    sys.exit(SKIP)


def missing_tools():
    """What is missing for the browser tests, as the Debian packages that bring it."""
    missing = []
    if not (shutil.which("chromium") or os.path.exists("/usr/bin/chromium")):
        missing.append("chromium")
    if not (shutil.which("chromedriver") or os.path.exists("/usr/bin/chromedriver")):
        missing.append("chromium-driver")
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


class Server:
    """The page's folder on 127.0.0.1 at a free port. `delays` holds seconds to wait before
    answering for a file name, to make the module arrive late; the files named in `missing`
    are not found."""

    def __init__(self, folder, delays=None, missing=()):
        delays = delays or {}

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", ".js": "text/javascript"}

            def do_GET(self):
                name = self.path.split("?")[0].lstrip("/")
                if name in delays:
                    time.sleep(delays[name])
                if name in missing:
                    self.send_error(404)
                    return
                super().do_GET()

            def end_headers(self):
                self.send_header("Cache-Control", "no-cache")
                super().end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{query}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# How the page's cells are read: per row its text and, per cell, the foreground letter
# ("a" + colour + 16 when blinking) followed by the background digits, as the native helper
# prints them.
READ_SCREEN = """
const rows = [...document.getElementById('screen').children];
return rows.map(row => {
  let fg = '', bg = '';
  for (const span of row.children) {
    const c = span.className;
    const f = +/f(\\d+)/.exec(c)[1] + (/\\bk\\b/.test(c) ? 16 : 0);
    const b = +/b(\\d)/.exec(c)[1];
    const n = span.textContent.length;
    fg += String.fromCharCode(97 + f).repeat(n);
    bg += String(b).repeat(n);
  }
  return [row.textContent, fg + bg];
});
"""


class Browser:
    """One headless Chromium with its own profile (so its own storage), kept when `profile`
    is given to start the browser again on the same storage."""

    def __init__(self, profile=None, mobile=None, size=(1100, 700)):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="zelmo-browser-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--no-first-run",
                         "--autoplay-policy=no-user-gesture-required",
                         f"--window-size={size[0]},{size[1]}",
                         f"--user-data-dir={self.profile}"):
            options.add_argument(argument)
        if mobile:
            options.add_experimental_option("mobileEmulation", mobile)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.driver.set_script_timeout(30)

    def quit(self):
        try:
            self.driver.quit()
        finally:
            if self.own_profile:
                shutil.rmtree(self.profile, ignore_errors=True)

    # --- the page ---

    def open(self, url):
        self.driver.get(url)

    def new_tab(self, url):
        self.driver.switch_to.new_window("tab")
        self.driver.get(url)
        return self.driver.current_window_handle

    def to_tab(self, handle):
        self.driver.switch_to.window(handle)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console_log(self):
        return [entry["message"] for entry in self.driver.get_log("browser")]

    # --- the screen ---

    def screen(self):
        """The 25 rows' texts and cell attributes."""
        return self.js(READ_SCREEN)

    def rows(self):
        return [text for text, _ in self.screen()]

    def row(self, r):
        return self.rows()[r - 1]

    def text(self):
        return "\n".join(row.rstrip() for row in self.rows())

    def wait_until(self, test, timeout=15, what="the page"):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if test(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; the screen:\n"
                                     + "\n".join(r.rstrip() for r in rows)
                                     + "\nconsole: " + json.dumps(self.console_log()))
            time.sleep(0.02)

    def wait_text(self, text, timeout=15):
        return self.wait_until(lambda rows: any(text in r for r in rows), timeout, repr(text))

    def waiting(self):
        return self.js("return typeof zelmoPage !== 'undefined' && zelmoPage.waiting()")

    def wait_for_key_wait(self, timeout=15):
        """Until the game waits for a key with none queued."""
        deadline = time.monotonic() + timeout
        while not self.waiting():
            if time.monotonic() > deadline:
                raise AssertionError("the game never waited for a key:\n" + self.text())
            time.sleep(0.005)

    # --- the window and touch ---

    def viewport(self, width, height):
        """Makes the page's window exactly that size, as the page sees it."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def tap(self, x, y):
        """A finger's tap at a point of the page."""
        point = [{"x": x, "y": y}]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchStart", "touchPoints": point})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchEnd", "touchPoints": []})

    def tap_element(self, selector):
        box = self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2];", selector)
        self.tap(*box)

    def insert_text(self, text):
        """What a phone's keyboard gives the focused field: text, without keys."""
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

    def accessibility_tree(self):
        """Chromium's accessibility tree: its nodes by id."""
        self.driver.execute_cdp_cmd("Accessibility.enable", {})
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        return {node["nodeId"]: node for node in nodes}

    # --- keys ---

    def keys(self, *keys):
        """Types keys on the focused document: text, or selenium's Keys values."""
        from selenium.webdriver.common.action_chains import ActionChains
        chain = ActionChains(self.driver)
        for key in keys:
            chain.send_keys(key)
        chain.perform()

    def ctrl(self, key):
        """Types a key with Ctrl held."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(key).key_up(
            Keys.CONTROL).perform()

    def type_game_keys(self, text):
        """Types a key string of the native game ("\\r" for Enter)."""
        from selenium.webdriver.common.keys import Keys
        self.keys(*[Keys.ENTER if c == "\r" else c for c in text])

    def screens_key_by_key(self, text):
        """Types the keys one at a time, each when the game waits for it, and returns the screen
        at every wait, as the native helper records them."""
        from selenium.webdriver.common.keys import Keys
        screens = []
        for c in text:
            self.wait_for_key_wait()
            screens.append(self.screen())
            self.keys(Keys.ENTER if c == "\r" else c)
        self.wait_for_key_wait()
        screens.append(self.screen())
        return screens


def native(helper, *args, keys=None):
    """Runs the native helper and returns what it printed, read as JSON."""
    result = subprocess.run([helper, *args], input=keys, capture_output=True, text=True,
                            timeout=600)
    if result.returncode not in (0, 1):
        raise AssertionError(f"{helper} {' '.join(args)} failed: {result.stderr}")
    return json.loads(result.stdout)
