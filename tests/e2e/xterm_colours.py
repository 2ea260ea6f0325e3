#!/usr/bin/env python3
"""The game's colours on a real screen: xterm on a private Xvfb display, its screen read back
with xwd, pixel by pixel.

Told that the terminal takes 24-bit colour (COLORTERM=truecolor), the game must light every
cell in exactly the PC's own colours: the check page's sixteen foregrounds and eight
backgrounds, and the bridge of a known seed with its border. With --colors=terminal it must
light them in xterm's own palette (set here, so that it is known) and never in the PC's.

The game runs under a small relay (this script with --relay) inside xterm: a pseudo-terminal
of its own that passes every byte between xterm and the game unchanged, and takes the keys of
the test from a named pipe, so that no X input tool is needed.

    xterm_colours.py --zelmo PATH [TEST]     one test, or all of them
    xterm_colours.py --list                  the names of the tests
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

SKIP = 77  # what CTest counts as a skipped test

# The PC's sixteen text colours, 0xRRGGBB by colour number.
PC = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
# xterm's palette for the test, in the terminal's order (black, red, green, yellow, blue,
# magenta, cyan, white, then the bright ones): xterm's usual values, none of them a PC colour.
XTERM = [0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
         0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
# PC colour numbers to the terminal's.
TERMINAL_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]
# xterm's own colours of a cell that nothing has coloured yet: neither the PC's nor the palette's.
UNDRAWN_BACKGROUND = 0x123456
UNDRAWN_FOREGROUND = 0x654321


def xterm_colour(pc_number):
    return XTERM[TERMINAL_ORDER[pc_number & 7] + (8 if pc_number >= 8 else 0)]


DEADLINE = 60.0  # seconds for anything to appear: the machines of CI are shared and busy
ZELMO = None


# --- the relay, run inside xterm ---

def relay(keys_path, log_path, info_path, command):
    """Runs the command on a pseudo-terminal of its own as large as xterm's, copying xterm's
    input and the named pipe's keys to it and its output to xterm and to the log."""
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    rows, cols, width, height = struct.unpack("HHHH", size)
    keys = os.open(keys_path, os.O_RDONLY | os.O_NONBLOCK)
    keep_open = os.open(keys_path, os.O_WRONLY)  # no end of file when the test closes its end
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    with open(info_path + ".new", "w") as info:
        info.write(f"{rows} {cols} {width} {height}\n")
    os.rename(info_path + ".new", info_path)
    log = open(log_path, "ab", buffering=0)
    try:
        while True:
            ready, _, _ = select.select([0, master, keys], [], [])
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                os.write(1, data)
                log.write(data)
            for source in (0, keys):
                if source in ready:
                    data = os.read(source, 4096)
                    if data:
                        os.write(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
        os.close(keep_open)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


# --- the screen read back ---

class Picture:
    """A window dump in the XWD format, as xwd writes it: a header of big-endian 32-bit
    fields, the window's name, the colour map and the pixels, in the image's byte order."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, pixmap_format, _depth, self.width, self.height, _xoffset,
         byte_order, _unit, _bit_order, _pad, bits_per_pixel, self.bytes_per_line, _visual,
         self.red_mask, self.green_mask, self.blue_mask, _bits_per_rgb, _entries, colours,
         *_) = fields
        if version != 7 or pixmap_format != 2 or bits_per_pixel != 32:
            raise ValueError(f"an XWD file of a form not read here: version {version}, "
                             f"format {pixmap_format}, {bits_per_pixel} bits a pixel")
        self.order = "<" if byte_order == 0 else ">"
        self.pixels = data[header_size + 12 * colours:]

    @staticmethod
    def shift(mask):
        return (mask & -mask).bit_length() - 1

    def at(self, x, y):
        """The pixel's colour as 0xRRGGBB."""
        offset = y * self.bytes_per_line + 4 * x
        (value,) = struct.unpack(self.order + "I", self.pixels[offset:offset + 4])
        return (((value & self.red_mask) >> self.shift(self.red_mask)) << 16
                | ((value & self.green_mask) >> self.shift(self.green_mask)) << 8
                | (value & self.blue_mask) >> self.shift(self.blue_mask))


def name(colour):
    return f"#{colour:06X}"


class Screen:
    """A private X display with an xterm on it, the game running inside."""

    def __init__(self, test, args, env, cols=80, rows=25):
        self.test = test
        self.dir = tempfile.mkdtemp(prefix="zelmo-xterm-")
        self.processes = []
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-br", "-noreset", "-auth", os.path.join(self.dir, "auth")],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, end - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                os.close(read_end)
                self.close()
                test.fail("Xvfb gave no display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.keys = os.path.join(self.dir, "keys")
        self.log = os.path.join(self.dir, "output")
        self.info = os.path.join(self.dir, "size")
        os.mkfifo(self.keys)
        data = os.path.join(self.dir, "data")
        xterm_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.dir,
            "LC_ALL": "C.UTF-8",
            "XDG_DATA_HOME": data,
            "XDG_DATA_DIRS": os.path.join(self.dir, "system"),
        }
        # xterm leaves COLORTERM out of its child's environment: the game gets it as from the
        # player's shell.
        game_env = [f"{k}={v}" for k, v in env.items()]
        palette = []
        for k, colour in enumerate(XTERM):
            palette += ["-xrm", f"XTerm*color{k}: {name(colour)}"]
        self.processes.append(subprocess.Popen(
            ["xterm", "-display", self.display, "-geometry", f"{cols}x{rows}+0+0",
             "-b", "0", "-bw", "0", "-fn", "fixed", "-tn", "xterm-256color", "+sb",
             "-bg", name(UNDRAWN_BACKGROUND), "-fg", name(UNDRAWN_FOREGROUND),
             "-xrm", "XTerm*directColor: true", "-xrm", "XTerm*cursorBlink: false",
             *palette,
             "-e", "env", *game_env, sys.executable, os.path.abspath(__file__), "--relay",
             self.keys, self.log, self.info, "--", ZELMO, "--no-record", *args],
            cwd=self.dir, env=xterm_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.until(lambda: os.path.exists(self.info), "xterm did not start the game")
        with open(self.info) as info:
            self.rows, self.cols, width, height = map(int, info.read().split())
        test.assertEqual((self.rows, self.cols), (rows, cols))
        self.cell_width = width // cols
        self.cell_height = height // rows
        test.assertGreater(self.cell_width, 0, "xterm gave no size in pixels")

    def until(self, condition, why):
        end = time.monotonic() + DEADLINE
        while not condition():
            if time.monotonic() > end:
                self.test.fail(why)
            time.sleep(0.05)

    def output(self):
        with open(self.log, "rb") as log:
            return log.read()

    def wait_for_text(self, text):
        self.until(lambda: text.encode() in self.output(), f"the game never showed {text!r}")

    def type(self, keys):
        with open(self.keys, "wb") as pipe:
            pipe.write(keys.encode())

    def picture(self):
        dump = subprocess.run(["xwd", "-display", self.display, "-root", "-silent"],
                              capture_output=True, check=True, timeout=DEADLINE)
        return Picture(dump.stdout)

    def colours(self, picture, row, col):
        """Every colour of the cell's pixels (row and column from 1)."""
        x0 = (col - 1) * self.cell_width
        y0 = (row - 1) * self.cell_height
        return {picture.at(x, y) for y in range(y0, y0 + self.cell_height)
                for x in range(x0, x0 + self.cell_width)}

    def settled(self, cells, ready=lambda colours: True):
        """The picture once every one of the cells has been drawn by the game, their colours
        are ready (a list of each cell's set) and they look alike in two dumps one after the
        other; the last one at the deadline."""
        end = time.monotonic() + DEADLINE
        before = None
        while True:
            picture = self.picture()
            now = [self.colours(picture, r, c) for r, c in cells]
            drawn = not any(UNDRAWN_BACKGROUND in colours or UNDRAWN_FOREGROUND in colours
                            for colours in now)
            if drawn and ready(now) and now == before:
                return picture
            if time.monotonic() > end:
                return picture
            before = now
            time.sleep(0.1)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


# Where the check page shows its colours (rows and columns from 1): the last digit of each
# foreground's number on black (row 4) and on blue (row 5), a blank of each background.
FOREGROUND_COL = [5 + 4 * fg for fg in range(16)]
BACKGROUND_COL = [3 + 8 * bg for bg in range(8)]
CHECK_CELLS = ([(4, c) for c in FOREGROUND_COL] + [(5, c) for c in FOREGROUND_COL]
               + [(8, c) for c in BACKGROUND_COL])


class XtermColours(unittest.TestCase):

    def screen(self, args, env, **size):
        screen = Screen(self, args, env, **size)
        self.addCleanup(screen.close)
        return screen

    def check_page(self, screen, colour_of):
        """Every foreground and background of the check page in the colours of `colour_of`."""
        screen.wait_for_text("Keys received: 0")
        picture = screen.settled(CHECK_CELLS)
        for fg in range(16):
            for row, bg in ((4, 0), (5, 1)):
                with self.subTest(foreground=fg, background=bg):
                    seen = screen.colours(picture, row, FOREGROUND_COL[fg])
                    wanted = {colour_of(fg), colour_of(bg)}
                    self.assertEqual(seen, wanted, "seen " + ", ".join(map(name, sorted(seen))))
        for bg in range(8):
            with self.subTest(background=bg):
                seen = screen.colours(picture, 8, BACKGROUND_COL[bg])
                self.assertEqual(seen, {colour_of(bg)},
                                 "seen " + ", ".join(map(name, sorted(seen))))

    def test_check_page_in_the_pcs_own_colours(self):
        screen = self.screen(["--check-terminal"], {"COLORTERM": "truecolor"})
        self.check_page(screen, lambda n: PC[n])

    def test_check_page_in_xterms_palette_when_asked(self):
        screen = self.screen(["--check-terminal", "--colors=terminal"],
                             {"COLORTERM": "truecolor"})
        self.check_page(screen, xterm_colour)

    def test_bridge_of_a_seed_and_its_border_in_the_pcs_own_colours(self):
        # A window one cell larger on every side: the game's 80 x 25 in the middle, framed in
        # the border colour.
        screen = self.screen(["--seed", "28"], {"COLORTERM": "truecolor"}, cols=82, rows=27)
        screen.wait_for_text("Do you wish to receive instructions")
        screen.type("nn0 ")  # no instructions, no screens, level 0, past the orders page
        screen.wait_for_text("COMMAND:")
        # The game's row 1 column 5 is the window's row 2 column 6.
        title = [(2, 6 + k) for k in range(25)]   # "Zelmo 1.2 by Ardo Vensley", alert
        command = [(16, 10 + k) for k in range(8)]  # "COMMAND:", normal
        margin = [(1, 1), (1, 40), (27, 82), (14, 1), (14, 82)]
        blank = [(25, 41), (24, 81)]  # blanks of the working area
        # The title is on the bridge only: the screen shows it once its cells have text.
        picture = screen.settled(title + command + margin + blank,
                                 lambda colours: len(set().union(*colours[:len(title)])) > 1)
        for cells, wanted, what in ((title, {PC[15], PC[1]}, "the title"),
                                    (command, {PC[7], PC[1]}, "the prompt")):
            seen = set().union(*(screen.colours(picture, r, c) for r, c in cells))
            self.assertEqual(seen, wanted, what + ": " + ", ".join(map(name, sorted(seen))))
        for r, c in margin + blank:
            with self.subTest(row=r, col=c):
                self.assertEqual(screen.colours(picture, r, c), {0x0000AA})


def main():
    global ZELMO
    if len(sys.argv) > 1 and sys.argv[1] == "--relay":
        split = sys.argv.index("--")
        keys, log, info = sys.argv[2:split]
        return relay(keys, log, info, sys.argv[split + 1:])
    parser = argparse.ArgumentParser()
    parser.add_argument("--zelmo")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()
    loader = unittest.TestLoader()
    if options.list:
        for test in loader.getTestCaseNames(XtermColours):
            print(test)
        return 0
    missing = [tool for tool in ("Xvfb", "xterm", "xwd") if shutil.which(tool) is None]
    if missing:
        print(f"SKIPPED: {', '.join(missing)} not installed (Debian packages xvfb, xterm, "
              "x11-apps)", flush=True)
        return SKIP
    ZELMO = os.path.abspath(options.zelmo)
    names = options.tests or loader.getTestCaseNames(XtermColours)
    suite = unittest.TestSuite(XtermColours(test) for test in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
