"""Compares the steps of every course between the native build and the browser's module.

Usage: same_steps.py NATIVE_DIGEST MODULE_DIGEST.js   (skips where node or the module is missing)
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main():
    native, module = sys.argv[1:3]
    if not os.path.exists(module):
        harness.skip("the browser's module was not built (emscripten is missing)")
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        harness.skip("node is not installed (it comes with emscripten)")
    expected = subprocess.run([native], capture_output=True, text=True, check=True).stdout
    got = subprocess.run([node, module], capture_output=True, text=True, check=True).stdout
    print("native: " + expected + "browser: " + got, end="")
    if got != expected:
        print("the browser's sines and cosines differ from the native ones")
        sys.exit(1)


if __name__ == "__main__":
    main()
