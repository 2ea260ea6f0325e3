"""The page's weight: the game's module and its script, as a browser downloads them for a plain
game (gzip -9), within the budget; and every file of the page with its compressed copies beside
it (FILE.gz as gzip -9n makes it, FILE.br), which give back the file.

Usage: page_size_test.py PAGE
"""
import gzip
import os
import shutil
import subprocess
import sys

# The module and its script of a plain game, compressed with gzip -9, at most: what they weigh
# today (159.4 KB: the module about 140 KB, its script 19 KB) and a little room; lower it as the
# module loses weight. The replay of recordings is a module of its own (zelmo-replay.*), which a
# plain game never downloads.
BUDGET = 161 * 1024
FILES = ("index.html", "page.js", "zelmo.js", "zelmo.wasm", "zelmo-replay.js", "zelmo-replay.wasm")


def main():
    page = sys.argv[1]
    failures = []
    weight = 0
    for name in ("zelmo.wasm", "zelmo.js"):
        with open(os.path.join(page, name), "rb") as f:
            weight += len(gzip.compress(f.read(), 9))
    print(f"zelmo.wasm and zelmo.js: {weight / 1024:.1f} KB with gzip -9 "
          f"(at most {BUDGET / 1024:.0f} KB)")
    if weight > BUDGET:
        failures.append(f"the module and its script weigh {weight} bytes compressed, "
                        f"more than {BUDGET}")
    for name in FILES:
        path = os.path.join(page, name)
        with open(path, "rb") as f:
            data = f.read()
        if not os.path.exists(path + ".gz"):
            failures.append(f"{name}.gz is missing")
        else:
            with open(path + ".gz", "rb") as f:
                packed = f.read()
            # No name and no time in the header: the same files give the same bytes.
            if packed[3] & 0x08 or packed[4:8] != b"\0\0\0\0":
                failures.append(f"{name}.gz holds a name or a time")
            if gzip.decompress(packed) != data:
                failures.append(f"{name}.gz is not {name}")
        if shutil.which("brotli") is None:
            continue
        if not os.path.exists(path + ".br"):
            failures.append(f"{name}.br is missing")
            continue
        unpacked = subprocess.run(["brotli", "-dc", path + ".br"], capture_output=True).stdout
        if unpacked != data:
            failures.append(f"{name}.br is not {name}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
