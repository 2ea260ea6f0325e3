"""The browser edition in a real headless browser, read off the page's screen element.

Run by CTest, one test per process (browser_test.py --list names them):
  browser_test.py --page DIR --helper zelmo_web_helper --zelmo zelmo Class.test_name
Each test serves the built page from a private server to a Chromium with a fresh profile, so
with storage of its own. Games of a seed (?seed=N) are the games that the native helper plays
with the same seed, which gives the winning bot's keys and the screens to compare with.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PROMPT = "COMMAND:*"
QUICK_START = "nn0 "  # no instructions, no screens, level 0, past the orders page
PLAY_AGAIN = "Do you wish to play again (Y or N)"

# The PC's text colours as the page must show them.
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500",
           "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF",
           "#FFFF55", "#FFFFFF"]


def rgb(hex_colour):
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    return f"rgb({r}, {g}, {b})"


class PageTest(unittest.TestCase):
    page = helper = zelmo = None  # set from the command line

    def setUp(self):
        self.server = harness.Server(self.page, getattr(self, "delays", None))
        self.addCleanup(self.server.close)
        self.browser = self.start_browser()

    def start_browser(self, **options):
        browser = harness.Browser(**options)
        self.addCleanup(browser.quit)
        return browser

    def open(self, query="", browser=None):
        browser = browser or self.browser
        browser.open(self.server.url(query))
        return browser.wait_text("Do you wish to receive instructions (Y or N)")

    def to_prompt(self, browser=None):
        browser = browser or self.browser
        browser.wait_text(PROMPT)
        browser.wait_for_key_wait()
        return browser.rows()

    def reload_and_resume(self, browser=None):
        """Opens the page again and takes its offer of the game in progress; the rows at its prompt."""
        browser = browser or self.browser
        browser.open(self.server.url())
        browser.wait_text("Resume it (Y or N)?")
        browser.type_game_keys("y")
        return self.to_prompt(browser)

    def bot(self, first_seed=1):
        result = harness.native(self.helper, "bot", str(first_seed))
        self.assertTrue(result["won"], "the bot won no game from seed %d" % first_seed)
        return result

    def native_screens(self, seed, keys):
        return harness.native(self.helper, "screens", str(seed), keys=keys)


class Screen(PageTest):
    def test_opening_screen_in_the_pc_colours_and_cells_that_fit(self):
        b = self.browser
        rows = self.open()
        self.assertEqual(len(rows), 25)
        self.assertTrue(all(len(r) == 80 for r in rows), rows)
        self.assertEqual(rows[0], "     Welcome to Zelmo 1.2".ljust(80))
        self.assertEqual(rows[2], "     Zelmo is a modified version of the standard Nebulark"
                                  " game.".ljust(80))
        self.assertEqual(rows[5].rstrip(), " Do you wish to receive instructions (Y or N)")
        # The welcome text is light grey on blue inside a blue border; row 25 was never written.
        text, attrs = b.screen()[0]
        self.assertEqual(attrs, "h" * 80 + "1" * 80)
        self.assertEqual(b.screen()[24][1], "h" * 80 + "0" * 80)
        first = b.js("const s = document.querySelector('#screen > div > span');"
                     "const f = document.getElementById('frame');"
                     "return [getComputedStyle(s).color, getComputedStyle(s).backgroundColor,"
                     "        getComputedStyle(f).backgroundColor];")
        self.assertEqual(first, [rgb("#AAAAAA"), rgb("#0000AA"), rgb("#0000AA")])
        shown = b.js("return [...Array(16).keys()].map(n => {"
                     "  const e = document.createElement('span'); e.className = 'f' + n;"
                     "  document.body.appendChild(e); const c = getComputedStyle(e).color;"
                     "  e.remove(); return c; });")
        self.assertEqual(shown, [rgb(c) for c in PALETTE])
        # Rows follow each other without a gap, all of one height and of 80 cells' width, and
        # the frame's line characters reach from the top of a row to its bottom.
        geometry = b.js("""
            const rows = [...document.getElementById('screen').children].map(
                r => r.getBoundingClientRect());
            const style = getComputedStyle(document.getElementById('screen'));
            const probe = document.createElement('canvas').getContext('2d');
            probe.font = style.fontSize + ' ' + style.fontFamily;
            const line = probe.measureText('\\u2551');
            const cell = probe.measureText('0').width;
            return {tops: rows.map(r => r.top), heights: rows.map(r => r.height),
                    widths: rows.map(r => r.width), cell: cell,
                    ink: line.actualBoundingBoxAscent + line.actualBoundingBoxDescent};""")
        heights = geometry["heights"]
        self.assertEqual(len(set(heights)), 1, heights)
        for above, below, height in zip(geometry["tops"], geometry["tops"][1:], heights):
            self.assertAlmostEqual(below - above, height, places=3)
        for width in geometry["widths"]:
            self.assertAlmostEqual(width, 80 * geometry["cell"], delta=0.5)
        self.assertGreaterEqual(geometry["ink"], heights[0])

    def test_screen_scales_to_the_window_keeping_the_cells(self):
        b = self.browser
        self.open()
        sizes = []
        for width, height in ((1400, 900), (700, 500)):
            b.driver.set_window_size(width, height)
            time.sleep(0.2)
            sizes.append(b.js("const f = document.getElementById('frame').getBoundingClientRect();"
                              "const s = document.getElementById('side').getBoundingClientRect();"
                              "return [f.width, f.height, innerWidth, innerHeight - s.height];"))
        (w1, h1, iw1, ih1), (w2, h2, iw2, ih2) = sizes
        self.assertGreater(w1, w2)
        # Rows are whole pixels high: the proportions differ by no more than that rounding.
        self.assertAlmostEqual((w1 / h1) / (w2 / h2), 1, delta=0.03)
        for w, h, iw, ih in sizes:
            self.assertLessEqual(w, iw)
            self.assertLessEqual(h, ih)
            self.assertTrue(w > 0.9 * iw or h > 0.9 * ih, (w, h, iw, ih))


class Game(PageTest):
    def test_whole_game_to_its_end_page_and_the_end_of_the_program(self):
        b = self.browser
        self.open()
        b.type_game_keys("n")
        b.wait_text("deflector screens")
        b.type_game_keys("n0")
        b.wait_text("Hit Anything to Continue")
        b.type_game_keys(" ")
        rows = self.to_prompt()
        self.assertIn("Zelmo 1.2 by Ardo Vensley", rows[0])
        b.type_game_keys("1")
        b.wait_text("Self Distruct sequence engaged")
        b.wait_text("The Farstrider has been destroyed!!", timeout=5)
        b.type_game_keys(" ")
        rows = b.wait_text(PLAY_AGAIN)
        self.assertIn("ZELMO -- TOP 10 SCORES FOR LEVEL 0", "\n".join(rows))
        self.assertTrue(b.js("return document.getElementById('ended').hidden"))
        b.type_game_keys("N")
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"),
                     what="the end of the program")
        self.assertIn("The program has ended",
                      b.js("return document.getElementById('ended').textContent"))
        # The last page stays, in the final colours; a key starts the program anew.
        self.assertIn(PLAY_AGAIN + " N", b.text())
        b.type_game_keys("x")
        rows = b.wait_text("Welcome to Zelmo 1.2")
        self.assertTrue(b.js("return document.getElementById('ended').hidden"))
        b.wait_text("Do you wish to receive instructions (Y or N)")
        self.assertNotIn("x", rows[5])

    def test_the_end_of_the_program_starts_anew_from_its_button(self):
        b = self.browser
        self.open()
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("n")
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"))
        b.driver.find_element("id", "again").click()
        b.wait_text("Welcome to Zelmo 1.2")
        b.wait_text("Do you wish to receive instructions (Y or N)")

    def test_play_again_yes_starts_the_next_game(self):
        b = self.browser
        self.open()
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("y")
        b.wait_text(PLAY_AGAIN + " y")
        b.wait_text(" Do you wish to receive instructions (Y or N)")
        self.assertTrue(b.js("return document.getElementById('ended').hidden"))

    def test_instructions_are_paged_from_the_packed_help_file(self):
        b = self.browser
        self.open()
        b.type_game_keys("y")
        with open(os.path.join(SOURCE, "ZELMO.HLP"), encoding="utf-8") as f:
            lines = f.read().split("\n")
        first_page = []
        for line in lines:
            if line.startswith(".CONT"):
                break
            if not line.startswith("."):
                first_page.append(" " + line)
        rows = b.wait_text("Hit Anything to Continue")
        self.assertEqual([r.rstrip() for r in rows[:len(first_page)]],
                         [line.rstrip() for line in first_page])
        b.type_game_keys(" ")
        b.wait_text(" THE BRIDGE")

    def test_a_warp_move(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        rows = self.to_prompt()
        self.assertIn("Date:2300", rows[4])
        self.assertIn("Position: 1 - 3", rows[5])
        self.assertEqual(rows[5][5:21], ". * F . . . . . ")
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")
        b.type_game_keys("1\r")
        b.wait_text("Warp   ?")
        b.type_game_keys("0.25\r")
        rows = self.to_prompt()
        # Two sectors to the right, in a year.
        self.assertIn("Date:2301", rows[4])
        self.assertIn("Quadrant: 2 - 4", rows[4])
        self.assertIn("Position: 1 - 5", rows[5])
        self.assertEqual(rows[5][5:21], ". * . . F . . . ")

    def test_a_refused_answer_is_asked_again(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")
        b.type_game_keys("3x\r")
        rows = b.wait_text("Redo from start")
        self.assertEqual(rows[16].rstrip(), "Redo from start")
        self.assertEqual(rows[17].rstrip(), "Enter Course ?")
        b.type_game_keys("1\r")
        b.wait_text("Warp   ?")


class Keys(PageTest):
    def test_escape_an_arrow_and_ctrl_c_at_the_command_prompt(self):
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        for key in (K.ESCAPE, K.ARROW_LEFT, K.F1):
            b.keys(key)
            rows = b.wait_text("Bad command, retype:")
            self.assertEqual(rows[14][16], "*")
            b.type_game_keys("2")  # a long range scan clears the message
            b.wait_until(lambda rows: "Bad command" not in rows[15])
            self.to_prompt()
        # Ctrl-C ends nothing in the page: it stays the browser's, and the next key is a command.
        b.ctrl("c")
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")

    def test_line_editor_keys_and_escape_typed_ahead(self):
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")
        b.wait_for_key_wait()
        # The cursor shows while the editor waits, after the typed text.
        self.assertTrue(b.js("return getComputedStyle(document.getElementById('cursor')).display"
                             " === 'block'"))
        # Typed at once: Escape wipes "12"; Home, Delete and an overwrite make "94" a "3", End
        # and Backspace edit its end, and Insert puts the point in.
        b.keys("1", "2", K.ESCAPE, "9", "4", K.HOME, K.DELETE, "3", K.END, "1", K.BACK_SPACE,
               "2", K.LEFT, K.INSERT, ".", K.ENTER)
        rows = b.wait_text("Warp   ?")
        self.assertEqual(rows[14][23:].rstrip(), "Enter Course ? 3.2")

    def test_a_pc_glyph_typed_echoes_and_a_full_line_beeps(self):
        b = self.browser
        self.open("?seed=7")
        b.js("window.zelmoTones = 0; const start = OscillatorNode.prototype.start;"
             "OscillatorNode.prototype.start = function () {"
             "  ++window.zelmoTones; return start.apply(this, arguments); };")
        # A character of the PC's set typed as its glyph is that character's code.
        b.keys("\u263a")
        rows = b.wait_text("deflector screens")
        self.assertIn("\u263a", "\n".join(rows))
        b.type_game_keys("n0 ")
        self.to_prompt()
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")
        b.keys("1" * 256)
        b.wait_until(lambda rows: b.js("return window.zelmoTones") == 1, what="a beep")

    def test_ctrl_alt_and_meta_stay_the_browsers_but_the_line_editors_ctrl_keys(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.js("window.zelmoKept = []; window.addEventListener('keydown', e => {"
             "  if ((e.ctrlKey || e.altKey || e.metaKey) &&"
             "      !['Control', 'Alt', 'Meta', 'Shift'].includes(e.key))"
             "    zelmoKept.push([e.key, e.defaultPrevented]); });")
        for key in ("-", "l", "f", "p", "s", "d", "u", "a", "1", "0", "="):
            b.ctrl(key)
        ActionChains(b.driver).key_down(K.ALT).send_keys("f").key_up(K.ALT).perform()
        ActionChains(b.driver).key_down(K.ALT).send_keys(K.ARROW_LEFT).key_up(K.ALT).perform()
        kept = b.js("return zelmoKept")
        self.assertEqual([prevented for _, prevented in kept], [False] * 13, kept)
        b.type_game_keys("2")
        rows = self.to_prompt()
        self.assertNotIn("Bad command", "\n".join(rows))
        # Ctrl-H is the editor's Backspace, Ctrl-[ its Escape and Ctrl-M its Enter.
        b.type_game_keys("0")
        b.wait_text("Enter Course ?")
        b.keys("7", "7")
        b.ctrl("[")
        b.keys("1", "2")
        b.ctrl("h")
        b.ctrl("m")
        rows = b.wait_text("Warp   ?")
        self.assertEqual(rows[14][23:].rstrip(), "Enter Course ? 1")

    def test_keys_typed_while_the_torpedo_trace_pauses_come_after_it_in_order(self):
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        # A torpedo down the column of the ship, and behind it, while it flies, a scan, a course
        # and a warp factor typed ahead.
        flood = "47\r" + "2" + "01\r0.25\r" + "2"
        b.type_game_keys(flood)
        rows = self.to_prompt()
        expected = self.native_screens(7, QUICK_START + flood)[-1]["rows"]
        self.assertEqual(rows, expected)


    def test_keys_typed_while_the_losing_page_pauses_are_dropped(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        # Self-destruct, and at once what would skip the losing page, the top ten and the
        # play-again question: the last look at the bridge forgets them, as in the terminal.
        b.type_game_keys("1" + "  N")
        b.wait_text("The Farstrider has been destroyed!!")
        b.wait_for_key_wait()
        time.sleep(0.3)
        self.assertIn("The Farstrider has been destroyed!!", b.text())
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        self.assertTrue(b.js("return document.getElementById('ended').hidden"))


class LateModule(PageTest):
    delays = {"zelmo.wasm": 1.5}

    def test_keys_pressed_before_the_module_has_loaded_arrive_in_order(self):
        b = self.browser
        b.open(self.server.url("?seed=7"))
        keys = QUICK_START + "2" + "01\r"
        # F12 is no key of the game's: it waits with the others until the module names its
        # keys, and leaves the queue then, where a refused command would change the screens.
        b.type_game_keys(QUICK_START + "2")
        from selenium.webdriver.common.keys import Keys
        b.keys(Keys.F12)
        b.type_game_keys("01\r")
        self.assertEqual(b.js("return zelmoPage.firstShow"), 0, "the module was there already")
        b.wait_text("Warp   ?")
        b.wait_for_key_wait()
        self.assertEqual(b.rows(), self.native_screens(7, keys)[-1]["rows"])


# Watches the page from its start: what its live region says, how often the rows of its screen
# are rewritten, and the state of the screen (cells, cursor, border) when the page script has
# run, that is before the module has started; zelmoState() gives it again at any time. The
# module's shows are counted apart from the page's own.
WATCH_FROM_THE_START = """
window.zelmoWatched = {said: [], rowChanges: 0, moduleShows: 0, early: null};
(function () {
  function readScreen() {%s}
  var observer = new MutationObserver(noted);
  function noted(records) {
    var said = document.getElementById('said'), screen = document.getElementById('screen');
    var spoke = false;
    records.forEach(function (m) {
      if (said && said.contains(m.target)) spoke = true;
      else if (screen && screen.contains(m.target)) zelmoWatched.rowChanges += 1;
    });
    if (spoke && said.textContent) zelmoWatched.said.push(said.textContent);
  }
  observer.observe(document, {childList: true, subtree: true, characterData: true});
  window.zelmoState = function () {
    noted(observer.takeRecords());
    var cursor = document.getElementById('cursor'), frame = document.getElementById('frame');
    return {cells: readScreen(), cursor: [cursor.className, cursor.style.cssText],
            border: frame.style.backgroundColor, rowChanges: zelmoWatched.rowChanges,
            said: zelmoWatched.said.slice(), firstShow: page.firstShow};
  };
  var page;
  Object.defineProperty(window, 'zelmoPage', {configurable: true, get: function () { return page; },
    set: function (value) {
      page = value;
      zelmoWatched.early = zelmoState();
      var show = page.show;
      page.show = function () { zelmoWatched.moduleShows += 1; return show.apply(this, arguments); };
    }});
})();
""" % harness.READ_SCREEN

# When the page first showed a screen, and when the game's module had arrived (milliseconds
# after the navigation).
FIRST_SHOW_AND_MODULE = """
var module = performance.getEntriesByType('resource').filter(function (e) {
  return /\\/zelmo\\.wasm$/.test(e.name); }).map(function (e) { return e.responseEnd; });
return [zelmoPage.firstShow, module.length ? Math.min.apply(null, module) : null];
"""

WELCOME_SAID = ("Welcome to Zelmo 1.2 Zelmo is a modified version of the standard Nebulark game. "
                "Do you wish to receive instructions (Y or N)")


class FirstScreen(PageTest):
    """The game's first screen, which the page paints before the module has loaded (here it
    comes late) where it is sure to be the first."""
    delays = {"zelmo.wasm": 1.0}

    def first_wait(self, query="", early=True):
        """Opens the page and returns its rows when the module first waits for a key, holding
        that a screen was painted before the module came (early) or none was."""
        b = self.browser
        b.open(self.server.url(query))
        b.wait_for_key_wait()
        shown, module = b.js(FIRST_SHOW_AND_MODULE)
        self.assertIsNotNone(module)
        if early:
            self.assertLess(shown, module, f"nothing painted before the module at {query!r}")
        else:
            self.assertGreater(shown, module, f"a screen painted before the module at {query!r}")
        return b.rows()

    def test_the_screen_before_the_module_is_the_games_and_the_module_takes_it_over_unchanged(self):
        b = self.browser
        b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                 {"source": WATCH_FROM_THE_START})
        self.first_wait()
        early = b.js("return zelmoWatched.early")
        now = b.js("return zelmoState()")
        self.assertGreater(early["firstShow"], 0, "the page painted nothing before the module")
        self.assertGreater(b.js("return zelmoWatched.moduleShows"), 0)
        # Cell by cell the game's first screen, text and colours, as the native game draws it.
        native = self.native_screens(1, "")[0]
        self.assertEqual([text for text, _ in early["cells"]], native["rows"])
        self.assertEqual([attrs for _, attrs in early["cells"]], native["attrs"])
        # The module drew its first screen over it: no row rewritten, the same cells, cursor
        # and border, the moment of the first screen the page's.
        self.assertEqual(now["rowChanges"], early["rowChanges"], "the module rewrote rows")
        for what in ("cells", "cursor", "border", "firstShow"):
            self.assertEqual(now[what], early[what], what)
        # Said as the page painted it, and not again when the module took over.
        for when in (early, now):
            self.assertEqual([" ".join(t.split()) for t in when["said"]], [WELCOME_SAID])

    def test_only_where_no_game_is_kept_and_no_other_tab_holds_one_and_the_address_asks_nothing(self):
        b = self.browser
        rows = self.first_wait("?seed=7", early=False)
        self.assertIn("Do you wish to receive instructions (Y or N)", rows[5])
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        # A game is kept: the page waits for the module, which offers it.
        rows = self.first_wait(early=False)
        self.assertIn("Resume it (Y or N)?", rows[0])
        b.type_game_keys("y")
        self.to_prompt()
        # The game ends: none is kept, but this tab holds the game while it is open, and another
        # tab waits for its module, which says so.
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        this_tab = b.driver.current_window_handle
        b.driver.switch_to.new_window("tab")
        rows = self.first_wait(early=False)
        self.assertIn("Another game is being played in another tab", "\n".join(rows))
        b.driver.close()
        b.to_tab(this_tab)
        # The next visit in this tab gets its first screen before the module, and keys typed on
        # it wait for the module and reach the game in order.
        b.open(self.server.url())
        b.wait_until(lambda rows: b.js("return zelmoPage.firstShow > 0"), what="the first screen")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        shown, module = b.js(FIRST_SHOW_AND_MODULE)
        self.assertLess(shown, module)


def help_pages():
    with open(os.path.join(SOURCE, "ZELMO.HLP"), encoding="utf-8") as f:
        return sum(1 for line in f if line.startswith(".CONT"))


class SameGame(PageTest):
    # The instructions (a key after every page), then a game of every command: a scan, a warp
    # move, a torpedo on a course, phasers, the computer's torpedo called off at its target, a
    # key that does nothing, and self-destruct, to the top ten and the play-again question.
    # In the games of these seeds the ship lives to destruct itself.
    KEYS = ("y" + " " * help_pages() + "n0 " + "2" + "02.3\r0.3\r" + "46.2\r" + "3100\r" + "5"
            + "90" + "9" + "1" + " " + " ")
    SEEDS = (2, 5, 8)

    def test_a_seeded_game_shows_the_native_games_cells_at_every_wait(self):
        for seed in self.SEEDS:
            with self.subTest(seed=seed):
                self.open(f"?seed={seed}")
                native = self.native_screens(seed, self.KEYS)
                page = self.browser.screens_key_by_key(self.KEYS)
                self.assertEqual(len(page), len(native))
                for n, (shown, expected) in enumerate(zip(page, native)):
                    self.assertEqual([text for text, _ in shown], expected["rows"],
                                     f"the text at wait {n}")
                    self.assertEqual([attrs for _, attrs in shown], expected["attrs"],
                                     f"the colours at wait {n}")
                self.assertIn(PLAY_AGAIN, "\n".join(native[-1]["rows"]))

    # ?seed=N plays the sitting of zelmo --seed N: the same generator and the same game clock.
    def test_a_seeded_game_shows_the_terminal_programs_cells(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        keys = QUICK_START + "2" + "02.3\r0.3\r" + "46.2\r" + "1" + " "
        for seed in (3, 7, 11):
            with self.subTest(seed=seed):
                self.open(f"?seed={seed}")
                page = self.browser.screens_key_by_key(keys)
                terminal = terminal_screens(self.zelmo, seed, keys)
                self.assertEqual([[text for text, _ in s] for s in page][:len(terminal)],
                                 terminal)


def terminal_screens(zelmo, seed, keys, record=None, options=None):
    """The terminal program's screen at every wait for a key, typed key by key in an 80 x 25
    tmux pane. The program waits for a key in one poll() on its wake-up pipe and the keyboard
    (two descriptors) without a time limit, since the pane's terminal blinks by itself; a pause
    polls the same two with the time the pause has left, so a screen is taken once the program
    is in the wait without a limit and the pane has settled."""
    folder = tempfile.mkdtemp(prefix="zelmo-tmux-")
    socket = os.path.join(folder, "socket")
    shutil.copy(os.path.join(SOURCE, "ZELMO.HLP"), folder)
    tmux = ["tmux", "-S", socket]
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", folder,
                           zelmo] + (options or ["--seed", str(seed)])
                   + (["--record", record] if record else ["--no-record"]), check=True, env=env)
    pid = subprocess.run(tmux + ["display", "-p", "#{pane_pid}"], capture_output=True,
                         text=True, check=True).stdout.strip()

    def waits_for_key():
        try:
            with open(f"/proc/{pid}/syscall", encoding="ascii") as f:
                call = f.read().split()
        except OSError:
            return False
        # poll (7) or ppoll (271) on x86-64, over two descriptors, with no time limit: a
        # timeout of -1 for poll, no timespec for ppoll.
        if len(call) < 4 or call[0] not in ("7", "271") or int(call[2], 16) != 2:
            return False
        limit = int(call[3], 16)
        return limit & 0xFFFFFFFF == 0xFFFFFFFF if call[0] == "7" else limit == 0

    def settled():
        deadline = time.monotonic() + 30
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            text = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True,
                                  text=True).stdout
            if text != last or not waits_for_key():
                last, since = text, time.monotonic()
            elif time.monotonic() - since > 0.1:
                rows = text.split("\n")[:25]
                return [r.ljust(80) for r in rows] + [" " * 80] * (25 - len(rows))
            time.sleep(0.02)
        raise AssertionError("the terminal program never waited for a key")

    try:
        screens = []
        for c in keys:
            screens.append(settled())
            key = ["Enter"] if c == "\r" else ["-l", c]
            subprocess.run(tmux + ["send-keys"] + key, check=True)
        screens.append(settled())
        return screens
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


class Scores(PageTest):
    def play_won_game(self, browser, bot, initials="BOT"):
        keys = bot["keys"]
        at = keys.index("BOT\r")
        browser.type_game_keys(keys[:at])
        browser.wait_text("Please give your initials", timeout=60)
        browser.type_game_keys(initials + "\r" + keys[at + 4:])

    def top_ten_of_a_quick_game(self, browser):
        browser.type_game_keys(QUICK_START)
        self.to_prompt(browser)
        browser.type_game_keys("1")
        browser.wait_text("The Farstrider has been destroyed!!")
        browser.type_game_keys(" ")
        return browser.wait_text(PLAY_AGAIN)

    def test_a_won_game_is_in_the_top_ten_after_a_reload_and_a_browser_restart(self):
        bot = self.bot()
        self.open(f"?seed={bot['seed']}")
        self.play_won_game(self.browser, bot)
        rows = self.browser.wait_text(PLAY_AGAIN, timeout=60)
        entry = next(r for r in rows if "BOT" in r)
        self.browser.open(self.server.url())
        self.open()
        self.assertIn(entry, self.top_ten_of_a_quick_game(self.browser))
        # The same profile in a browser started anew.
        profile = tempfile.mkdtemp(prefix="zelmo-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        first = self.start_browser(profile=profile)
        self.open(f"?seed={bot['seed']}", first)
        self.play_won_game(first, bot, "NEW")
        first.wait_text(PLAY_AGAIN, timeout=60)
        first.quit()
        again = self.start_browser(profile=profile)
        self.open("", again)
        self.assertIn("NEW", "\n".join(self.top_ten_of_a_quick_game(again)))

    def test_two_tabs_ending_won_games_keep_both_entries(self):
        first_bot = self.bot(1)
        second_bot = self.bot(first_bot["seed"] + 1)
        b = self.browser
        self.open(f"?seed={first_bot['seed']}")
        first = b.driver.current_window_handle
        second = b.new_tab(self.server.url(f"?seed={second_bot['seed']}"))
        # The first tab keeps its game in progress; the second says so and plays on.
        b.wait_text(SavedGame.SECOND_TAB)
        b.type_game_keys(" ")
        b.wait_text("Do you wish to receive instructions")
        # Both games reach the initials with the table as it was, empty...
        for handle, bot in ((first, first_bot), (second, second_bot)):
            b.to_tab(handle)
            keys = bot["keys"]
            b.type_game_keys(keys[:keys.index("BOT\r")])
            b.wait_text("Please give your initials", timeout=60)
        # ... then end at once, with the storage made slow: the second waits for the first's
        # write and merges its entry into it.
        for handle in (first, second):
            b.to_tab(handle)
            b.js("const IDBFS = zelmoPage.module.FS.filesystems.IDBFS, sync = IDBFS.syncfs;"
                 "IDBFS.syncfs = (mount, pull, done) =>"
                 "  setTimeout(() => sync(mount, pull, done), 400);")
        for handle, initials in ((first, "ONE"), (second, "TWO")):
            b.to_tab(handle)
            b.type_game_keys(initials + "\r")
        b.wait_text("TOP 10 SCORES", timeout=30)
        rows = "\n".join(b.rows())
        self.assertIn("ONE", rows)
        self.assertIn("TWO", rows)
        b.to_tab(first)
        b.open(self.server.url())
        self.open()
        rows = "\n".join(self.top_ten_of_a_quick_game(b))
        self.assertIn("ONE", rows)
        self.assertIn("TWO", rows)

    def test_without_storage_the_game_plays_on_to_its_end_page(self):
        b = self.browser
        self.open("?storage=off")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        rows = b.wait_text("Scores are not kept in this page.")
        self.assertIn("Hit Anything to Continue", "\n".join(rows))
        self.assertNotIn("Error", "\n".join(rows))
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("y")
        b.wait_text("Do you wish to receive instructions")


class SavedGame(PageTest):
    SECOND_TAB = "Another game is being played in another tab: this one is not saved."

    def test_a_reload_offers_to_resume_the_game_in_progress(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START + "01\r0.25\r")
        before = self.to_prompt()
        b.open(self.server.url())
        rows = b.wait_text("Resume it (Y or N)?")
        self.assertEqual(rows[0].rstrip(), "     A game saved on stardate 2301 (level 0) is "
                                           "waiting. Resume it (Y or N)?")
        b.type_game_keys("y")
        self.assertEqual(self.to_prompt(), before)
        # The same draws to come: a scan and a torpedo show what they show in the game that
        # never stopped.
        more = "2" + "46.2\r"
        b.type_game_keys(more)
        expected = self.native_screens(7, QUICK_START + "01\r0.25\r" + more)[-1]["rows"]
        self.assertEqual(self.to_prompt(), expected)

    def test_a_game_that_ended_is_not_offered_and_a_new_one_can_be_asked_for(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        # ?new plays a new game and leaves the waiting one alone.
        b.open(self.server.url("?new"))
        rows = b.wait_text("Do you wish to receive instructions")
        self.assertNotIn("Resume it", "\n".join(rows))
        self.reload_and_resume()
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.open(self.server.url())
        rows = b.wait_text("Do you wish to receive instructions")
        self.assertNotIn("Resume it", "\n".join(rows))

    def test_only_one_tab_keeps_the_game_in_progress(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START + "01\r0.25\r")
        before = self.to_prompt()
        first = b.driver.current_window_handle
        # The second tab says so in one line, then plays without saving: its moves do not
        # take the place of the first tab's game.
        b.new_tab(self.server.url("?seed=3"))
        rows = b.wait_text(self.SECOND_TAB)
        self.assertNotIn("Resume it", "\n".join(rows))
        b.type_game_keys(" ")
        b.wait_text("Do you wish to receive instructions")
        b.type_game_keys(QUICK_START + "2")
        self.to_prompt()
        b.driver.close()
        b.to_tab(first)
        self.assertEqual(self.reload_and_resume(), before)


LANDSCAPE = {"deviceMetrics": {"width": 844, "height": 390, "pixelRatio": 2, "touch": True}}
PORTRAIT = {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3, "touch": True}}
TOUCH_LABELS = list("0123456789.YN") + ["Enter", "Backspace", "Esc"]
REPLAY_LABELS = ["Pause", "Step", "Slower", "Faster", "Last mark", "Next mark", "End"]

# The touch keys shown: each one's label, width and height.
TOUCH_KEYS = """
return [...document.querySelectorAll('#keys button, #keys input')]
  .filter(k => k.offsetParent !== null)
  .map(k => { const r = k.getBoundingClientRect();
              return [k.textContent || k.placeholder, r.width, r.height]; });
"""

# Every element of the page that has a size, where it lies outside the window.
OUTSIDE = """
const out = [];
for (const e of document.querySelectorAll('body *')) {
  const r = e.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 ||
      r.bottom > innerHeight + 0.5) {
    out.push([e.tagName + '#' + e.id, r.left, r.top, r.right, r.bottom]);
  }
}
return [out, document.documentElement.scrollWidth <= innerWidth,
        document.documentElement.scrollHeight <= innerHeight];
"""


def end_the_program(test, browser):
    browser.type_game_keys(QUICK_START)
    test.to_prompt(browser)
    browser.type_game_keys("1")
    browser.wait_text("The Farstrider has been destroyed!!")
    browser.type_game_keys(" ")
    browser.wait_text(PLAY_AGAIN)
    browser.type_game_keys("n")
    browser.wait_until(lambda rows: not browser.js(
        "return document.getElementById('ended').hidden"), what="the end of the program")


class Layout(PageTest):
    SIZES = ((1280, 800), (1366, 768), (1440, 900), (1536, 864), (1280, 720), (1920, 1080),
             (1024, 768), (800, 600))

    def test_no_part_of_the_page_is_outside_the_window_at_any_size(self):
        b = self.browser
        self.open("?seed=7")
        end_the_program(self, b)
        for width, height in self.SIZES:
            with self.subTest(size=(width, height)):
                b.viewport(width, height)
                b.wait_until(lambda rows: b.js("return [innerWidth, innerHeight]")
                             == [width, height], what="the new size")
                time.sleep(0.1)
                outside, fits_across, fits_down = b.js(OUTSIDE)
                self.assertEqual(outside, [])
                self.assertTrue(fits_across and fits_down)
                # The screen still takes the window's width or its height, less the line.
                frame = b.js("return document.getElementById('frame')"
                             ".getBoundingClientRect().toJSON()")
                self.assertTrue(frame["width"] > 0.9 * width or frame["height"] > 0.85 * height,
                                frame)


class Touch(PageTest):
    def start_browser(self, **options):
        return super().start_browser(mobile=options.pop("mobile", LANDSCAPE), **options)

    def tap_key(self, label):
        b = self.browser
        at = b.js("const k = [...document.querySelectorAll('#keys button')]"
                  "  .find(k => k.textContent === arguments[0] && k.offsetParent !== null);"
                  "const r = k.getBoundingClientRect();"
                  "return [r.left + r.width / 2, r.top + r.height / 2];", label)
        b.tap(*at)

    def type_by_touch(self, keys):
        """Types the keys of the native game by touch alone: the touch keys where they have
        the key, the phone's keyboard in the page's field for the rest."""
        b = self.browser
        labels = set(TOUCH_LABELS)
        focused = False
        for c in keys:
            if c == "\r":
                self.tap_key("Enter")
            elif c in labels:
                self.tap_key(c)
            else:
                if not focused:
                    b.tap_element("#typing")
                    focused = True
                b.insert_text(c)

    def test_landscape_uses_the_whole_width_and_every_touch_key_does_its_part(self):
        b = self.browser
        self.open("?seed=7")
        labels = [label for label, _, _ in b.js(TOUCH_KEYS)]
        self.assertEqual(labels, TOUCH_LABELS + ["abc…"])
        fit = b.js("const f = document.getElementById('frame').getBoundingClientRect();"
                   "const k = document.getElementById('keys').getBoundingClientRect();"
                   "return [f.width, k.width, innerWidth, zelmoPage.textSize, f.left, k.left];")
        frame_width, keys_width, width, text_size, frame_left, keys_left = fit
        self.assertGreaterEqual(text_size, 10)
        self.assertGreater(keys_left, frame_left)
        self.assertGreater(frame_width + keys_width, 0.9 * width)
        self.assertEqual(b.js(OUTSIDE), [[], True, True])
        # Every touch key, each where it shows what it did.
        self.tap_key("N")
        b.wait_text("deflector screens")
        self.tap_key("Y")
        b.wait_text("level of difficulty would you prefer")
        self.tap_key("0")
        b.wait_text("Hit Anything to Continue")
        self.type_by_touch(" ")
        self.to_prompt()
        self.tap_key("0")
        b.wait_text("Enter Course ?")
        for label in "1.23456789":
            self.tap_key(label)
        self.tap_key("0")
        rows = b.wait_text("Enter Course ? 1.234567890")
        self.tap_key("Backspace")
        b.wait_until(lambda rows: rows[14][23:].rstrip() == "Enter Course ? 1.23456789",
                     what="Backspace")
        self.tap_key("Esc")
        b.wait_until(lambda rows: rows[14][23:].rstrip() == "Enter Course ?", what="Escape")
        self.type_by_touch("3\r")
        b.wait_text("Warp   ?")

    def test_a_whole_game_won_by_touch_alone_initials_included(self):
        bot = self.bot()
        b = self.browser
        self.open(f"?seed={bot['seed']}")
        keys = bot["keys"]
        at = keys.index("BOT\r")
        self.type_by_touch(keys[:at])
        b.wait_text("Please give your initials", timeout=60)
        self.type_by_touch("TAP\r" + keys[at + 4:])
        rows = b.wait_text(PLAY_AGAIN, timeout=60)
        self.assertIn("TAP", "\n".join(rows))
        # The bot's last key, N, ends the program: the end, with its seed, beside the screen and
        # inside the window.
        self.assertTrue(keys.endswith("N"))
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"),
                     what="the end of the program")
        self.assertEqual(b.js("return document.getElementById('seed').textContent"),
                         str(bot["seed"]))
        self.assertEqual(b.js(OUTSIDE), [[], True, True])

    def test_upright_the_screen_stands_at_the_top_and_the_page_says_once_to_turn_it(self):
        b = self.start_browser(mobile=PORTRAIT)
        self.open("?seed=7", b)
        hint = "Turn the phone on its side"
        self.assertIn(hint, b.js("return document.body.innerText"))
        frame_top = b.js("return document.getElementById('frame').getBoundingClientRect().top")
        self.assertLess(frame_top, 5)
        self.assertEqual(b.js(OUTSIDE), [[], True, True])
        end_the_program(self, b)
        self.assertNotIn(hint, b.js("return document.body.innerText"))
        self.assertEqual(b.js(OUTSIDE), [[], True, True])
        # Zooming is the player's.
        viewport = b.js("return document.querySelector('meta[name=viewport]').content")
        self.assertNotIn("user-scalable=no", viewport)

    def test_the_keys_are_a_fingers_size_either_way_up_and_a_replay_brings_its_own(self):
        for name, mobile in (("on its side", LANDSCAPE), ("upright", PORTRAIT)):
            with self.subTest(phone=name):
                self.browser = b = self.start_browser(mobile=mobile)
                self.open("?seed=7")
                end_the_program(self, b)
                self.assertEqual([k[0] for k in b.js(TOUCH_KEYS)], TOUCH_LABELS + ["abc…"])
                for label, width, height in b.js(TOUCH_KEYS):
                    self.assertGreaterEqual(min(width, height), 44, label)
                self.assertEqual(b.js(OUTSIDE), [[], True, True])
                # The recording of that game, played: the pad holds the replay's keys, and each
                # does what its key does.
                b.open(self.server.url("?replay=" + self.paced_recording(b)))
                self.wait_status(b, "replay 0:")
                self.assertEqual([k[0] for k in b.js(TOUCH_KEYS)], REPLAY_LABELS)
                for label, width, height in b.js(TOUCH_KEYS):
                    self.assertGreaterEqual(min(width, height), 44, label)
                self.assertEqual(b.js(OUTSIDE), [[], True, True])
                for label, status in (("Pause", "paused"), ("Faster", "\u00d7 2"),
                                      ("Slower", "\u00d7 1")):
                    self.tap_key(label)
                    self.wait_status(b, status)
                b.wait_for_key_wait()
                before = b.rows()
                self.tap_key("Step")
                b.wait_until(lambda rows: rows != before, what="the next key's screen")
                self.tap_key("End")
                b.wait_until(lambda rows: not b.js(
                    "return document.getElementById('ended').hidden"), what="the replay's end")
                self.assertEqual([k[0] for k in b.js(TOUCH_KEYS)], TOUCH_LABELS + ["abc…"])
                self.assertEqual(b.js(OUTSIDE), [[], True, True])

    def paced_recording(self, browser):
        """The recording that the page offers, its events a second apart (typed at once, they
        came all at the same moment), served beside the page under a name of this test's."""
        lines = browser.js("return zelmoPage.recording.text").splitlines()
        events = [json.loads(line) for line in lines[1:]]
        name = "touch-%d-%d.cast" % (os.getpid(), len(os.listdir(self.page)))
        with open(os.path.join(self.page, name), "w", encoding="utf-8") as f:
            f.write(lines[0] + "\n")
            for n, event in enumerate(events):
                f.write(json.dumps([float(n)] + event[1:]) + "\n")
        self.addCleanup(os.remove, os.path.join(self.page, name))
        return name

    def wait_status(self, browser, text):
        browser.wait_until(lambda rows: text in browser.js(
            "return document.getElementById('status').textContent"), what=f"the status {text!r}")


class Idle(PageTest):
    def test_no_script_runs_while_the_game_waits_for_a_key(self):
        b = self.browser
        self.open()
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        b.driver.execute_cdp_cmd("Performance.enable", {})
        metrics = lambda: {m["name"]: m["value"] for m in
                           b.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
        before = metrics()
        time.sleep(2)
        after = metrics()
        self.assertEqual(after["ScriptDuration"] - before["ScriptDuration"], 0)

    def test_a_blinking_red_prompt_is_restyled_at_most_twice_a_blink_phase(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        rows = self.to_prompt()
        self.assertIn("Condition:  RED", rows[4])
        # It blinks as it did: the condition in one phase of 1.07 s, the cursor twice as fast,
        # each shown half the time.
        look = b.js("""
            const blinking = [...document.querySelectorAll('#screen .k')];
            const cursor = document.getElementById('cursor');
            const timing = e => e.getAnimations().map(a => [a.effect.getTiming().duration,
                getComputedStyle(e).animationTimingFunction,
                a.effect.getKeyframes().map(k => k.opacity)]);
            return [blinking.map(e => e.textContent),
                    blinking.map(e => timing(e.firstElementChild))];""")
        texts, blinks = look
        self.assertIn("RED", "".join(texts))
        hide = ["1", "0", "1"]
        for timing in blinks:
            self.assertEqual([[1070, "steps(1)", hide]], [[t[0], t[1], t[2][:3]] for t in timing])
        metrics = lambda: {m["name"]: m["value"] for m in
                           b.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
        b.driver.execute_cdp_cmd("Performance.enable", {})
        # At the command prompt, and at a question of the line editor, where the cursor shows.
        for question in ("", "0"):
            if question:
                b.type_game_keys(question)
                b.wait_text("Enter Course ?")
                b.wait_for_key_wait()
                cursor = b.js("const c = document.getElementById('cursor');"
                              "return [getComputedStyle(c).display, c.getAnimations().map("
                              "a => [a.effect.getTiming().duration,"
                              "      getComputedStyle(c).animationTimingFunction])];")
                self.assertEqual(cursor, ["block", [[530, "steps(1)"]]])
            time.sleep(0.3)
            seconds = 5
            before = metrics()
            time.sleep(seconds)
            after = metrics()
            phases = seconds / 0.535
            recalcs = after["RecalcStyleCount"] - before["RecalcStyleCount"]
            print(f"{recalcs:.0f} style recalculations in {seconds} s", flush=True)
            self.assertLessEqual(recalcs, 2 * phases, f"{recalcs} in {seconds} s")
        self.assertEqual(after["ScriptDuration"] - before["ScriptDuration"], 0)


# The texts of the accessibility tree below a node, in order.
def ax_text(tree, node_id):
    node = tree[node_id]
    own = [node["name"]["value"]] if node.get("role", {}).get("value") == "StaticText" else []
    return own + [t for child in node.get("childIds", []) for t in ax_text(tree, child)]


def ax_find(tree, test):
    return [node for node in tree.values() if test(node)]


def ax_property(node, name):
    for prop in node.get("properties", []):
        if prop["name"] == name:
            return prop["value"].get("value")
    return None


# Every text that the page puts into its live region from now on, in order.
KEEP_SAID = """
window.zelmoSaid = [];
var region = document.getElementById('said');
new MutationObserver(function () {
  if (region.textContent) zelmoSaid.push(region.textContent);
}).observe(region, {childList: true, characterData: true, subtree: true});
"""

# Seed 7 at level 0: the bridge as the first command prompt shows it, the long range scan from
# there, and the orders page before it.
ORDERS_7 = ("Orders: Stardate = 2300 As commander of the United Spaceship Farstrider, your "
            "mission is to rid the galaxy of the deadly Gorvath menace. To do this, you must "
            "destroy the Gorvath invasion force of 109 battle cruisers. You have 23 solar years "
            "to complete your mission (i.e. until stardate 2323 ). The Farstrider is currently "
            "in quadrant 2 - 4 sector 1 - 3 Hit Anything to Continue")
STARS_7 = "stars at 1-2, 4-1, 6-3, 6-7, 8-2, 8-7 and 8-8"
QUADRANT_7 = "In the quadrant: cruisers at 3-8, 4-3, 5-1, 7-5 and 8-3, " + STARS_7 + "."
SCAN_7 = ("Long range scan around quadrant 2-4: 1-3 has 8 cruisers and 1 base; 1-4 has 8 "
          "cruisers and 4 stars; 2-3 has 5 cruisers, 1 base and 4 stars; 2-4 has 5 cruisers "
          "and 7 stars; 3-3 has 7 cruisers and 7 stars; 3-4 has 5 cruisers, 1 base and 5 stars.")


class Reader(PageTest):
    def live_text(self):
        tree = self.browser.accessibility_tree()
        live = ax_find(tree, lambda n: ax_property(n, "live") == "polite"
                       and n.get("role", {}).get("value") == "status")
        self.assertEqual(len(live), 1)
        return " ".join("".join(ax_text(tree, live[0]["nodeId"])).split())

    def play_and_hear(self, steps):
        """Types each step's keys (a reader's key by its name) and holds the live region to the
        one thing that the step makes it say: told once, in the accessibility tree."""
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        b.js(KEEP_SAID)
        for keys, expected in steps:
            with self.subTest(keys=keys):
                count = b.js("return zelmoSaid.length")
                if re.fullmatch(r"F\d", keys):
                    b.keys(getattr(K, keys))
                else:
                    b.type_game_keys(keys)
                b.wait_until(lambda rows: b.js("return zelmoSaid.length") > count
                             and (b.waiting() or not b.js(
                                 "return document.getElementById('ended').hidden")),
                             what=f"what {keys!r} says")
                said = [" ".join(t.split()) for t in b.js("return zelmoSaid").copy()[count:]]
                self.assertEqual(said, [expected])
                self.assertEqual(self.live_text(), expected)

    def test_the_screen_is_a_focused_application_that_reads_and_copies_as_25_lines(self):
        b = self.browser
        self.open("?seed=7")
        # Focused from the start, so that keys reach the game with a screen reader on.
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        tree = b.accessibility_tree()
        screen = ax_find(tree, lambda n: n.get("role", {}).get("value") == "application")
        self.assertEqual(len(screen), 1)
        self.assertEqual(screen[0]["name"]["value"],
                         "The game's screen, 25 rows of 80 characters")
        self.assertTrue(ax_property(screen[0], "focused"))
        described = screen[0].get("description", {}).get("value", "")
        for key in ("F2", "F4", "F8", "F9"):
            self.assertIn(key, described)
        b.type_game_keys(QUICK_START)
        rows = self.to_prompt()
        lines = b.js("return document.getElementById('screen').innerText.split('\\n')")
        self.assertEqual(lines, rows)
        copied = b.js("const s = getSelection();"
                      "s.selectAllChildren(document.getElementById('screen'));"
                      "return s.toString();")
        self.assertEqual(copied.rstrip("\n").split("\n"), rows)
        tree = b.accessibility_tree()
        screen = ax_find(tree, lambda n: n.get("role", {}).get("value") == "application")
        self.assertEqual("".join(ax_text(tree, screen[0]["nodeId"])).count("COMMAND:*"), 1)

    def test_a_game_is_heard_question_by_question_and_each_outcome_in_words(self):
        self.open("?seed=7")
        self.play_and_hear((
            ("n", "Do you wish to play with deflector screens (Y or N)"),
            ("n", "What level of difficulty would you prefer"),
            ("0", ORDERS_7),
            (" ", "Stardate 2300, condition red, energy 3000, 10 torpedoes, quadrant 2-4, "
                  "sector 1-3, 109 cruisers left, deadline 2323. " + QUADRANT_7 + " COMMAND:"),
            ("F8", "All devices working."),
            ("F9", "No long range scan yet."),
            ("0", "Enter Course ?"),
            ("9\r", "Enter Course ?"),
            ("1\r", "Warp ?"),
            ("0.25\r", "Stardate 2301. Energy 2491. Sector 1-5. Gorvath Attack!! COMMAND:"),
            ("F2", "Stardate 2301, condition red, energy 2491, 10 torpedoes, quadrant 2-4, "
                   "sector 1-5, 109 cruisers left, deadline 2323"),
            ("2", SCAN_7 + " COMMAND:"),
            ("3", "Of 2491 units fire"),
            ("3000\r", "Of 2491 units fire"),
            ("100\r", "Energy 1883. Gorvath Attack!! COMMAND:"),
            ("4", "Torpedo Course ?"),
            ("6.2\r", "Energy 1495. 9 torpedoes. 108 cruisers left. Gone from the quadrant: "
                      "cruisers at 3-8 and 4-3. Gorvath Destroyed Gorvath Attack!! COMMAND:"),
            ("F4", "Quadrant 2-4: the Farstrider at 1-5, cruisers at 5-1, 7-5 and 8-3, "
                   + STARS_7 + "."),
            ("x", "Bad command, retype: COMMAND:"),
            ("x", "Bad command, retype: COMMAND:"),
            ("5", "In what sector is target located ?"),
            ("9", "target located ?9 -"),
            ("5", "In what sector is target located ?"),
            ("0", "Energy 1295. COMMAND:"),
            ("F9", SCAN_7),
            ("1", "It is stardate 2301 . The Farstrider has been destroyed!! The Concordate "
                  "will be conquered. There are still 108 gorvath battle cruisers left. Hit "
                  "Anything to Continue"),
            (" ", "ZELMO -- TOP 10 SCORES FOR LEVEL 0 - - - - - Do you wish to play again "
                  "(Y or N)"),
            ("n", "The program has ended. Start again or press any key. Its seed was 7: play "
                  "the same run again. Download the recording."),
        ))

    def test_the_deflector_screens_and_a_question_beside_the_attack(self):
        self.open("?seed=7")
        self.browser.type_game_keys("ny0 ")
        self.to_prompt()
        self.play_and_hear((
            ("F8", "Deflector screens: 250, 250, 250 and 250. All devices working."),
            ("3", "Of 2000 units fire"),
            ("100\r", "Gorvath Attack!! Do you wish to renergize:"),
            ("n", "Energy 1900. Deflector screen 4: 185. COMMAND:"),
            ("F8", "Deflector screens: 250, 250, 250 and 185. All devices working."),
        ))

    def test_the_end_reads_only_what_it_shows(self):
        b = self.browser
        self.open("?seed=7")
        end_the_program(self, b)
        # Served by no hall: the recording's link, but no button to send it.
        tree = b.accessibility_tree()
        names = [n.get("name", {}).get("value", "") for n in tree.values()]
        self.assertIn("Download the recording", names)
        self.assertNotIn("Send to the hall of fame", names)
        said = self.live_text()
        self.assertIn("Download the recording.", said)
        self.assertNotIn("hall", said)
        # After a replay (of the newest recording of the storage, that game's), no recording.
        b.open(self.server.url("?replay"))
        b.wait_until(lambda rows: "replay" in b.js(
            "return document.getElementById('status').textContent"), what="the replay")
        b.type_game_keys("q")
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"),
                     what="the end of the replay")
        said = self.live_text()
        self.assertIn("The program has ended.", said)
        self.assertNotIn("Download", said)
        tree = b.accessibility_tree()
        names = [n.get("name", {}).get("value", "") for n in tree.values()]
        self.assertNotIn("Download the recording", names)


class Failures(PageTest):
    def test_a_page_opened_as_a_file_says_to_serve_its_folder(self):
        b = self.browser
        b.open("file://" + os.path.abspath(os.path.join(self.page, "index.html")))
        text = self.failure(b)
        self.assertIn("opened as a file", text)
        self.assertIn("python3 -m http.server --bind 127.0.0.1 --directory '"
                      + os.path.abspath(self.page) + "' 8000", text)

    def failure(self, b):
        b.wait_until(lambda rows: not b.js("return document.getElementById('failure').hidden"),
                     what="the page's failure")
        self.assertFalse(b.js("return document.getElementById('frame').offsetParent !== null"))
        return b.js("return document.getElementById('failure').textContent")

    def test_a_missing_module_and_a_missing_script_are_said_in_the_page(self):
        for missing, said in (("zelmo.wasm", "The game could not be started: "),
                              ("zelmo.js", "The game could not be loaded: zelmo.js")):
            with self.subTest(missing=missing):
                server = harness.Server(self.page, missing=(missing,))
                self.addCleanup(server.close)
                b = self.start_browser()
                b.open(server.url())
                text = self.failure(b)
                self.assertIn(said, text)
                self.assertIn("./play --web", text)


class Seed(PageTest):
    def test_the_end_shows_the_seed_and_its_link_plays_the_run_again(self):
        b = self.browser
        self.open()
        end_the_program(self, b)
        seed = b.js("return document.getElementById('seed').textContent")
        self.assertRegex(seed, r"^\d+$")
        self.assertIn(f"Its seed was {seed}: play the same run again.",
                      " ".join(b.js("return document.getElementById('ended').textContent")
                               .split()))
        b.driver.find_element("id", "replay").click()
        b.wait_text("Do you wish to receive instructions (Y or N)")
        self.assertTrue(b.driver.current_url.endswith(f"?seed={seed}"))
        b.type_game_keys(QUICK_START)
        self.assertEqual(self.to_prompt(), self.native_screens(int(seed), QUICK_START)[-1]["rows"])

    def test_a_seed_that_is_not_a_number_is_refused_as_the_terminal_program_refuses_it(self):
        b = self.browser
        terminal = subprocess.run([self.zelmo, "--seed", "abc"], capture_output=True,
                                  text=True).stderr.strip()
        b.open(self.server.url("?seed=abc"))
        b.wait_until(lambda rows: not b.js("return document.getElementById('failure').hidden"),
                     what="the refusal")
        line = b.js("return document.getElementById('failure').firstChild.textContent")
        self.assertEqual(line, "zelmo: bad seed 'abc' for --seed (a whole number from 0 to "
                               "4294967295)")
        self.assertTrue(terminal.startswith(line), terminal)
        self.assertEqual(b.js("return document.querySelector('#failure a').textContent"),
                         "Play a galaxy of a new seed")


class Recording(PageTest):
    """Every sitting in the page is recorded as the terminal program records it."""

    def recorded_text(self, browser):
        browser.wait_until(lambda rows: browser.js(
            "return zelmoPage.recording !== null && !document.getElementById('ended').hidden"),
            what="the recording offered")
        return browser.js("return zelmoPage.recording.text")

    def verify(self, text):
        folder = tempfile.mkdtemp(prefix="zelmo-recording-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = os.path.join(folder, "page.cast")
        with open(file, "w", encoding="utf-8") as f:
            f.write(text)
        return subprocess.run([self.zelmo, "--verify", file], capture_output=True, text=True)

    def test_a_won_game_recorded_in_the_page_verifies_in_the_terminal_program(self):
        b = self.browser
        bot = self.bot()
        self.open(f"?seed={bot['seed']}")
        # The bot's keys end the program: "N" to another game.
        Scores.play_won_game(self, b, bot)
        text = self.recorded_text(b)
        link = b.driver.find_element("id", "download")
        self.assertEqual(link.text, "Download the recording")
        self.assertRegex(link.get_attribute("download"),
                         r"^\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ-seed-%d\.cast$" % bot["seed"])
        self.assertTrue(link.get_attribute("href").startswith("blob:"))
        verdict = self.verify(text)
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertRegex(verdict.stdout, r"game 1: won at level \d.*initials BOT")
        # The next run starts without the last one's recording on offer.
        b.type_game_keys("x")
        b.wait_text("Do you wish to receive instructions (Y or N)")
        self.assertTrue(b.js("return document.getElementById('recorded').hidden"))

    def test_the_recording_is_in_the_storage_and_a_resumed_game_goes_on_in_it(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START + "01\r0.25\r")
        self.to_prompt()
        stored = b.js(STORED_RECORDINGS)
        self.assertEqual(len(stored), 1, stored)
        # The game in progress goes on after a reload, in the same recording.
        self.reload_and_resume()
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("n")
        text = self.recorded_text(b)
        self.assertEqual(b.js(STORED_RECORDINGS), stored)
        verdict = self.verify(text)
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertIn("game 1:", verdict.stdout)

    def test_the_storage_keeps_the_newest_50_recordings(self):
        b = self.browser
        self.open("?seed=7")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        own = b.js(STORED_RECORDINGS)
        old = ["2020-01-01T00-00-%02dZ-seed-1.cast" % n for n in range(55)]
        self.assertEqual(b.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            arguments[0].forEach(function (name) {
              zelmoPage.module.FS.writeFile('/zelmo/recordings/' + name, 'old');
            });
            zelmoPage.module.FS.syncfs(false, function (error) { done(error ? String(error) : 'stored'); });
            """, old), "stored")
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("n")
        self.recorded_text(b)
        # After a reload, as the storage has them.
        b.open(self.server.url())
        b.wait_text("Do you wish to receive instructions (Y or N)")
        b.type_game_keys(QUICK_START)
        self.to_prompt()
        kept = sorted(n for n in b.js(STORED_RECORDINGS) if n.startswith("2020-"))
        self.assertEqual(kept, old[6:])
        self.assertTrue(set(own) <= set(b.js(STORED_RECORDINGS)))


class Replay(PageTest):
    """A recording made by the terminal program, played in the page by the module's replay."""
    # Keys without a character, as WebDriver names them (selenium's Keys.ARROW_RIGHT, ESCAPE).
    RIGHT, ESCAPE = "\ue014", "\ue00c"
    KEYS = QUICK_START + "2" + "02.3\r0.3\r" + "1" + " "

    def setUp(self):
        super().setUp()
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        folder = tempfile.mkdtemp(prefix="zelmo-replay-")
        self.addCleanup(shutil.rmtree, folder, True)
        cast = os.path.join(folder, "made.cast")
        self.screens = [[r.rstrip() for r in s]
                        for s in terminal_screens(self.zelmo, 3, self.KEYS, record=cast)]
        with open(cast, encoding="utf-8") as f:
            self.cast = f.read()
        # Served beside the page, under a name of this test's own.
        self.name = "replay-%d.cast" % os.getpid()
        shutil.copy(cast, os.path.join(self.page, self.name))
        self.addCleanup(os.remove, os.path.join(self.page, self.name))

    def status(self):
        return self.browser.js("return document.getElementById('status').textContent")

    def wait_status(self, text):
        try:
            self.browser.wait_until(lambda rows: text in self.status(), what=f"the status {text!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}\nthe status: {self.status()!r}\nthe recording ends: "
                                 f"{self.cast.splitlines()[-3:]!r}") from None

    def shown(self):
        return [r.rstrip() for r in self.browser.rows()]

    def fetched(self):
        """The files of the page that the browser has fetched so far."""
        return set(self.browser.js("return performance.getEntriesByType('resource')"
                                   ".map(function (e) { return e.name.split('/').pop(); })"))

    def test_the_replay_shows_the_recordings_cells_at_every_key_with_the_terminals_controls(self):
        b = self.browser
        b.open(self.server.url("?replay=" + self.name))
        self.wait_status("replay 0:")
        # The replay is the second module's; the game's own is not fetched for it.
        self.assertIn("zelmo-replay.wasm", self.fetched())
        self.assertNotIn("zelmo.wasm", self.fetched())
        b.type_game_keys("+")
        self.wait_status("\u00d7 2")
        b.type_game_keys("-")
        self.wait_status("\u00d7 1")
        b.type_game_keys(" ")
        self.wait_status("paused")
        b.wait_for_key_wait()
        at = self.screens.index(self.shown())
        # The sitting was cut off in its game, so the recording ends at its last command prompt.
        keys = sum(1 for line in self.cast.splitlines()[1:] if json.loads(line)[1] == "i")
        self.assertGreaterEqual(keys, len(self.KEYS) - 2)
        # Right or "." plays one key while paused: each shows the recording's next screen.
        for n in range(at + 1, keys + 1):
            b.keys(self.RIGHT if n % 2 else ".")
            b.wait_until(lambda rows: [r.rstrip() for r in rows] == self.screens[n],
                         what=f"the screen after key {n}")
        self.wait_status("ended")
        b.type_game_keys("q")
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"),
                     what="the end of the replay")
        self.assertEqual(self.shown(), self.screens[keys])

    def test_a_recording_dropped_on_the_page_plays_in_place_of_the_game(self):
        b = self.browser
        self.open()
        # A plain game does without the replay's module until a recording is dropped.
        self.assertNotIn("zelmo-replay.wasm", self.fetched())
        b.js(DROP, self.cast, "dropped.cast")
        self.wait_status("replay")
        self.assertIn("zelmo-replay.wasm", self.fetched())
        b.type_game_keys(" ")
        self.wait_status("paused")
        b.wait_for_key_wait()
        self.assertIn(self.shown(), self.screens)
        b.keys(self.ESCAPE)
        b.wait_until(lambda rows: not b.js("return document.getElementById('ended').hidden"),
                     what="the end of the replay")
        # A file that is not a recording is said so below the screen.
        b.js(DROP, "not a recording\n", "bad.cast")
        self.wait_status("zelmo: the recording dropped is not a recording")

    def test_a_recording_that_is_not_there_is_said_in_the_page(self):
        b = self.browser
        b.open(self.server.url("?replay=missing.cast"))
        b.wait_until(lambda rows: not b.js("return document.getElementById('failure').hidden"),
                     what="the refusal")
        self.assertIn("missing.cast cannot be read (404",
                      b.js("return document.getElementById('failure').textContent"))


PLAYER = os.path.join(SOURCE, "tests", "web", "player", "node_modules", "asciinema-player",
                      "dist", "bundle")
# The terminal's colours in the order of the PC's: black, blue, green, cyan, red, magenta,
# brown, white.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# The player's screen, row by row: each row's runs of text, where they start and their
# colours; the background of every cell read off the canvas under the text; the theme's colours.
PLAYER_SCREEN = """
var term = document.querySelector('.ap-term');
var rows = Array.prototype.map.call(term.querySelectorAll('.ap-term-text .ap-line'), function (line) {
  return Array.prototype.map.call(line.children, function (span) {
    return {text: span.textContent, at: parseInt(span.style.getPropertyValue('--offset'), 10),
            colour: span.style.color, blink: span.classList.contains('ap-blink')};
  });
});
var canvas = term.querySelector('canvas');
var pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
var backs = [];
for (var r = 0; r < 25; r++) {
  var row = [];
  for (var c = 0; c < 80; c++) {
    var x = Math.floor((c + 0.5) * canvas.width / 80), y = Math.floor((r + 0.5) * canvas.height / 25);
    var k = (y * canvas.width + x) * 4;
    row.push('rgb(' + pixels[k] + ', ' + pixels[k + 1] + ', ' + pixels[k + 2] + ')');
  }
  backs.push(row);
}
var style = getComputedStyle(document.querySelector('.ap-player'));
var theme = [];
for (var i = 0; i < 16; i++) theme.push(style.getPropertyValue('--term-color-' + i).trim());
return {rows: rows, backs: backs, theme: theme};
"""


class WebPlayer(PageTest):
    """A recording made by the terminal program plays unchanged in the asciinema web player:
    at every key of it, the player shows the game's cells, glyphs and colours, the answers of
    the game's files among its events notwithstanding."""
    KEYS = Replay.KEYS

    def setUp(self):
        super().setUp()
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        if not os.path.exists(os.path.join(PLAYER, "asciinema-player.min.js")):
            self.skipTest("the asciinema web player is not installed (tools/install-deps tests)")
        folder = tempfile.mkdtemp(prefix="zelmo-player-")
        self.addCleanup(shutil.rmtree, folder, True)
        cast = os.path.join(folder, "made.cast")
        terminal = terminal_screens(self.zelmo, 3, self.KEYS, record=cast)
        self.screens = self.native_screens(3, self.KEYS)
        self.assertEqual([[r.rstrip() for r in s["rows"]] for s in self.screens],
                         [[r.rstrip() for r in s] for s in terminal])
        with open(cast, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.header, self.events = lines[0], lines[1:]
        # What the game's files answered, as a sitting on a failing disk records it beside
        # every key: the player passes over it.
        answered = []
        for event in self.events:
            answered.append(event)
            if event[1] == "i":
                answered.append([event[0], "f", "ZELMO.SAV write: 28"])
        self.events = answered
        with open(cast, "w", encoding="utf-8") as f:
            for line in [self.header] + self.events:
                f.write(json.dumps(line) + "\n")
        for name in ("asciinema-player.min.js", "asciinema-player.css"):
            shutil.copy(os.path.join(PLAYER, name), folder)
        with open(os.path.join(folder, "player.html"), "w", encoding="utf-8") as f:
            f.write("<!doctype html><meta charset=utf-8>"
                    "<link rel=stylesheet href=asciinema-player.css><div id=player></div>"
                    "<script src=asciinema-player.min.js></script><script>"
                    "window.player = AsciinemaPlayer.create('made.cast',"
                    " document.getElementById('player'));</script>")
        self.player = harness.Server(folder)
        self.addCleanup(self.player.close)

    def key_times(self):
        """The player's time just before each key: the sitting's times with every gap cut to
        the header's idle_time_limit, as the player plays them, halfway between the event
        before the key and the key."""
        limit = self.header["idle_time_limit"]
        times, at, last, before = [], 0.0, 0.0, 0.0
        for time_, kind, _ in self.events:
            at += min(time_ - last, limit)
            last = time_
            if kind == "i":
                times.append((before + at) / 2)
            before = at
        return times

    def expected_cells(self, screen, theme):
        """(glyph, colour, blink, background) of every cell of a native screen."""
        cells = []
        for text, attrs in zip(screen["rows"], screen["attrs"]):
            row = []
            for c in range(80):
                fg = ord(attrs[c]) - ord("a")
                bg = ord(attrs[80 + c]) - ord("0")
                colour = ANSI_OF_PC[fg & 7] + (8 if fg & 8 else 0)
                row.append((text[c], rgb(theme[colour].upper()), bool(fg & 16),
                            rgb(theme[ANSI_OF_PC[bg & 7]].upper())))
            cells.append(row)
        return cells

    def shown_cells(self, shown):
        cells = []
        for runs, backs in zip(shown["rows"], shown["backs"]):
            row = [(" ", None, False, back) for back in backs]
            for run in runs:
                for k, glyph in enumerate(run["text"]):
                    if run["at"] + k < 80:
                        row[run["at"] + k] = (glyph, run["colour"], run["blink"],
                                              backs[run["at"] + k])
            cells.append(row)
        return cells

    def test_every_key_of_a_terminal_recording_shows_the_games_cells_and_colours(self):
        b = self.browser
        b.open(self.player.url("player.html"))
        deadline = time.monotonic() + 15
        while not b.js("return !!document.querySelector('.ap-term canvas')"):
            self.assertLess(time.monotonic(), deadline, "the web player never showed a screen")
            time.sleep(0.05)
        times = self.key_times()
        # The sitting was cut off in its game: the recording ends at its last command prompt.
        self.assertGreaterEqual(len(times), len(self.KEYS) - 2)
        for n, at in enumerate(times + [self.events[-1][0] + 1]):
            b.driver.execute_async_script(
                "var done = arguments[1];"
                "player.seek(arguments[0]).then(function () {"
                "  requestAnimationFrame(function () { requestAnimationFrame(done); }); });", at)
            shown = b.js(PLAYER_SCREEN)
            expected = self.expected_cells(self.screens[n], shown["theme"])
            got = self.shown_cells(shown)
            cursor = self.screens[n]["cursor"]
            for r in range(25):
                for c in range(80):
                    want, have = expected[r][c], got[r][c]
                    where = f"key {n}, row {r + 1}, column {c + 1}"
                    self.assertEqual(have[0], want[0], f"the glyph at {where}")
                    if cursor == [r + 1, c + 1]:
                        continue  # the player's cursor, a block of its own, blinks there
                    self.assertEqual(have[3], want[3], f"the background at {where}")
                    if want[0] != " ":
                        self.assertEqual(have[1], want[1], f"the colour at {where}")
                        self.assertEqual(have[2], want[2], f"the blinking at {where}")


class Daily(PageTest):
    """?daily is the terminal program's --daily, read by the program's own option parser."""

    def test_an_earlier_days_galaxy_is_the_terminal_programs_and_its_recording_names_the_day(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        b = self.browser
        b.open(self.server.url("?daily=2026-12-20"))
        b.wait_text("The galaxy of 2026-12-20.")
        keys = QUICK_START + "2"
        page = [[text for text, _ in s] for s in b.screens_key_by_key(keys)]
        self.assertEqual(page, terminal_screens(self.zelmo, 0, keys,
                                                options=["--daily=2026-12-20"]))
        b.type_game_keys("1")
        b.wait_text("The Farstrider has been destroyed!!")
        b.type_game_keys(" ")
        b.wait_text(PLAY_AGAIN)
        b.type_game_keys("n")
        b.wait_until(lambda rows: b.js("return zelmoPage.recording !== null"),
                     what="the recording")
        header = json.loads(b.js("return zelmoPage.recording.text").split("\n")[0])
        self.assertIn("2026-12-20", json.dumps(header))
        # Its run is the day's: the link plays the same galaxy again.
        self.assertEqual(b.js("return document.getElementById('replay').getAttribute('href')"),
                         "?daily=2026-12-20")

    def test_today_and_a_day_that_is_not_one(self):
        b = self.browser
        b.open(self.server.url("?daily"))
        today = time.strftime("%Y-%m-%d", time.gmtime())
        b.wait_text(f"The galaxy of {today}.")
        terminal = subprocess.run([self.zelmo, "--daily=2026-13-45"], capture_output=True,
                                  text=True).stderr.strip()
        b.open(self.server.url("?daily=2026-13-45"))
        b.wait_until(lambda rows: not b.js("return document.getElementById('failure').hidden"),
                     what="the refusal")
        line = b.js("return document.getElementById('failure').firstChild.textContent")
        self.assertEqual(line, "zelmo: bad day '2026-13-45' for --daily (YYYY-MM-DD)")
        self.assertTrue(terminal.startswith(line), terminal)


class Hall(PageTest):
    """The page served by a hall of fame (zelmo-hall --web): its end sends the recording, and
    the hall's page of a game plays it."""

    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(prefix="zelmo-hall-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o777)  # the hall drops to nobody when started as root
        # The page is served from a copy in that folder, which nobody can read wherever the
        # build tree is (a checkout in a home folder of mode 0700 is closed to nobody).
        page = os.path.join(folder, "page")
        shutil.copytree(self.page, page)
        server = os.path.join(os.path.dirname(os.path.abspath(self.zelmo)), "zelmo-hall")
        args = [server, "--db", os.path.join(folder, "hall.sqlite"), "--listen", "127.0.0.1:0",
                "--web", page]
        if os.geteuid() == 0:
            args += ["--user", "nobody"]
        self.hall = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        self.addCleanup(self.stop_hall)
        said = []
        while len(said) < 20:
            line = self.hall.stdout.readline()
            if not line:
                break
            said.append(line)
            match = re.search(r"on (http://127\.0\.0\.1:\d+)/", line)
            if match:
                self.base = match.group(1)
                return
        self.fail("the hall did not start: " + "".join(said))

    def stop_hall(self):
        self.hall.terminate()
        try:
            self.hall.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.hall.kill()
            self.hall.wait()

    def test_a_won_game_is_sent_from_the_end_page_and_its_watch_page_plays_it(self):
        b = self.browser
        bot = self.bot()
        b.open(f"{self.base}/play/?seed={bot['seed']}")
        b.wait_text("Do you wish to receive instructions (Y or N)")
        # The bot's keys end the program: "N" to another game.
        Scores.play_won_game(self, b, bot)
        b.wait_until(lambda rows: b.js("return !document.getElementById('hall').hidden && "
                                       "!document.getElementById('ended').hidden"),
                     what="the hall's button")
        send = b.driver.find_element("id", "send")
        self.assertEqual(send.text, "Send to the hall of fame")
        self.assertIn("Download the recording. Send to the hall of fame",
                      b.js("return document.getElementById('said').textContent"))
        send.click()
        b.wait_until(lambda rows: b.js("return document.getElementById('sent').textContent")
                     .startswith("In the hall of fame: 1st of"), what="the hall's answer")
        # The same again: the hall's own reason, in one line.
        b.driver.execute_script("document.getElementById('send').disabled = false;")
        send.click()
        b.wait_until(lambda rows: "already" in b.js(
            "return document.getElementById('sent').textContent"), what="the second answer")
        import urllib.request
        with urllib.request.urlopen(self.base + "/api/hall") as answer:
            hall = json.loads(answer.read())
        ids = re.findall(r'"recording": ?(\d+)', json.dumps(hall))
        self.assertTrue(ids, hall)
        # The hall's page of the game frames the browser edition, which plays its recording.
        b.open(f"{self.base}/watch/{ids[0]}")
        b.driver.switch_to.frame(b.driver.find_element("tag name", "iframe"))
        b.wait_until(lambda rows: "replay" in b.js(
            "return document.getElementById('status').textContent"), what="the replay")
        b.driver.find_element("id", "screen").click()
        b.type_game_keys(" ")
        b.wait_until(lambda rows: "paused" in b.js(
            "return document.getElementById('status').textContent"), what="the pause")
        b.wait_for_key_wait()
        native = [s["rows"] for s in self.native_screens(bot["seed"], bot["keys"])]
        self.assertIn(b.rows(), native)

    def send_won_game(self):
        """The bot's won game, played in the page that the hall serves and sent to the hall:
        its recording's number."""
        import urllib.request
        b = self.browser
        bot = self.bot()
        b.open(f"{self.base}/play/?seed={bot['seed']}")
        b.wait_text("Do you wish to receive instructions (Y or N)")
        Scores.play_won_game(self, b, bot)
        b.wait_until(lambda rows: b.js("return zelmoPage.recording !== null"), timeout=60,
                     what="the recording")
        sent = urllib.request.Request(
            self.base + "/api/recordings", method="POST",
            data=b.js("return zelmoPage.recording.text").encode("utf-8"),
            headers={"Content-Type": "application/x-asciicast"})
        with urllib.request.urlopen(sent) as answer:
            return json.loads(answer.read())["recording"]

    def test_the_halls_pages_fit_a_phone_either_way_up(self):
        recording = self.send_won_game()
        # The size of the smallest text with a size of its own, whatever holds it.
        smallest_text = """
            let smallest = Infinity;
            for (const e of document.querySelectorAll('body *')) {
              const own = [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
              if (own && e.getClientRects().length)
                smallest = Math.min(smallest, parseFloat(getComputedStyle(e).fontSize));
            }
            return smallest;"""
        for name, mobile in (("on its side", LANDSCAPE), ("upright", PORTRAIT)):
            with self.subTest(phone=name):
                b = self.start_browser(mobile=mobile)
                b.open(self.base + "/")
                self.assertIn("BOT", b.js("return document.body.innerText"))
                size = [mobile["deviceMetrics"][k] for k in ("width", "height")]
                self.assertEqual(b.js("return [document.documentElement.scrollWidth <= innerWidth,"
                                      " innerWidth]"), [True, size[0]])
                self.assertGreaterEqual(b.js(smallest_text), 11)
                # The game's own page, for the size of its screen on this phone.
                b.open(f"{self.base}/play/?watch=/recordings/{recording}.cast")
                b.wait_until(lambda rows: b.js("return zelmoPage.textSize") > 0,
                             what="the game's page")
                alone = b.js("return zelmoPage.textSize")
                # The hall's page of the game: the game takes the window, with its touch pad,
                # the replay's keys on it, and its screen as large as on its own page.
                b.open(f"{self.base}/watch/{recording}")
                frame = b.js("return document.querySelector('iframe')"
                             ".getBoundingClientRect().toJSON()")
                self.assertEqual([frame["left"], frame["top"], frame["width"], frame["height"]],
                                 [0, 0] + size)
                self.assertTrue(b.js("return document.documentElement.scrollWidth"
                                     " <= innerWidth"))
                self.assertGreaterEqual(b.js(smallest_text), 11)
                b.driver.switch_to.frame(b.driver.find_element("tag name", "iframe"))
                b.wait_until(lambda rows: "replay" in b.js(
                    "return document.getElementById('status').textContent"), what="the replay")
                self.assertEqual(b.js("return zelmoPage.textSize"), alone)
                self.assertEqual([k[0] for k in b.js(TOUCH_KEYS)], REPLAY_LABELS)
                self.assertEqual(b.js(OUTSIDE), [[], True, True])
                b.driver.switch_to.default_content()
                # Nothing the pages ask for is missing (a favicon, say) or refused.
                errors = [e["message"] for e in b.driver.get_log("browser")
                          if e["level"] == "SEVERE"]
                self.assertEqual(errors, [])

    def test_the_page_served_elsewhere_has_no_hall_button(self):
        b = self.browser
        self.open()
        end_the_program(self, b)
        self.assertFalse(b.js("return document.getElementById('recorded').hidden"))
        self.assertTrue(b.js("return document.getElementById('hall').hidden"))


# Drops a file of the given text and name on the page, as a player drags one there.
DROP = """
var data = new DataTransfer();
data.items.add(new File([arguments[0]], arguments[1]));
document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true,
                                               cancelable: true }));
"""


# The names of the recordings in the page's storage, read from the module's file system.
STORED_RECORDINGS = """
try { return zelmoPage.module.FS.readdir('/zelmo/recordings').filter(function (n) { return n.endsWith('.cast'); }); }
catch (e) { return String(e); }
"""


def test_names():
    loader = unittest.TestLoader()
    names = []
    for case in (Screen, Game, Keys, LateModule, FirstScreen, SameGame, Scores, SavedGame, Layout, Touch, Idle,
                 Reader, Failures, Seed, Recording, Replay, WebPlayer, Daily, Hall):
        names += [f"{case.__name__}.{name}" for name in loader.getTestCaseNames(case)]
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--page")
    parser.add_argument("--helper")
    parser.add_argument("--zelmo")
    parser.add_argument("tests", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(test_names()))
        return
    missing = harness.missing_tools()
    if missing:
        harness.skip("the browser tests need " + ", ".join(missing)
                     + " (tools/install-deps web installs them)")
    if not os.path.exists(os.path.join(args.page, "zelmo.wasm")):
        harness.skip("the page was not built (emscripten is missing)")
    PageTest.page, PageTest.helper, PageTest.zelmo = args.page, args.helper, args.zelmo
    suite = unittest.TestLoader().loadTestsFromNames(args.tests, sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and len(result.skipped) == result.testsRun:
        sys.exit(harness.SKIP)


if __name__ == "__main__":
    main()
