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
                              "return [f.width, f.height, innerWidth, innerHeight];"))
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

    def test_control_keys_at_a_question_echo_their_glyph_and_ctrl_g_beeps(self):
        from selenium.webdriver.common.keys import Keys as K
        b = self.browser
        self.open()
        b.js("window.zelmoTones = 0; const start = OscillatorNode.prototype.start;"
             "OscillatorNode.prototype.start = function () {"
             "  ++window.zelmoTones; return start.apply(this, arguments); };")
        b.ctrl("g")
        b.wait_until(lambda rows: b.js("return window.zelmoTones") == 1, what="a beep")
        b.ctrl("a")
        rows = b.wait_text("deflector screens")
        self.assertIn("\u263a", "\n".join(rows))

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
        b.type_game_keys(keys)
        self.assertEqual(b.js("return zelmoPage.firstShow"), 0, "the module was there already")
        b.wait_text("Warp   ?")
        b.wait_for_key_wait()
        self.assertEqual(b.rows(), self.native_screens(7, keys)[-1]["rows"])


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


def terminal_screens(zelmo, seed, keys):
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
                           zelmo, "--seed", str(seed)], check=True, env=env)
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
            b.js("const sync = IDBFS.syncfs; IDBFS.syncfs = (mount, pull, done) =>"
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
        rows = b.wait_text("Scores are not kept: ZELMO.DAT cannot be read.")
        self.assertIn("Hit Anything to Continue", "\n".join(rows))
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
        b.open(self.server.url())
        b.wait_text("Resume it (Y or N)?")
        b.type_game_keys("y")
        self.to_prompt()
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
        b.open(self.server.url())
        b.wait_text("Resume it (Y or N)?")
        b.type_game_keys("y")
        self.assertEqual(self.to_prompt(), before)


class Touch(PageTest):
    def start_browser(self, **options):
        return super().start_browser(mobile={"deviceMetrics": {"width": 844, "height": 390,
                                                               "pixelRatio": 2, "touch": True}},
                                     **options)

    def test_a_touch_screen_gets_the_games_keys_and_fits_in_landscape(self):
        b = self.browser
        self.open()
        keys = b.driver.find_element("id", "keys")
        self.assertTrue(keys.is_displayed())
        labels = [e.text for e in keys.find_elements("tag name", "button")]
        self.assertEqual(labels, list("0123456789YN") + ["Enter", "Backspace", "Esc"])
        fit = b.js("const f = document.getElementById('frame').getBoundingClientRect();"
                   "const k = document.getElementById('keys').getBoundingClientRect();"
                   "return [f.bottom <= k.top + 0.5, k.bottom <= innerHeight + 0.5,"
                   "        f.right <= innerWidth + 0.5];")
        self.assertEqual(fit, [True, True, True])
        button = {e.text: e for e in keys.find_elements("tag name", "button")}
        button["N"].click()
        b.wait_text("deflector screens")
        button["N"].click()
        b.wait_text("level of difficulty would you prefer")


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


def test_names():
    loader = unittest.TestLoader()
    names = []
    for case in (Screen, Game, Keys, LateModule, SameGame, Scores, SavedGame, Touch, Idle):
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
