"""Builds the browser edition for the browser tests (the CTest fixture they all need).

Usage: build_page.py SOURCE BUILD PAGE   (configures SOURCE with emscripten in BUILD and puts the
page's files into PAGE). Skips, with the packages to install, where emscripten is missing.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main():
    source, build, page = sys.argv[1:4]
    if shutil.which("emcmake") is None:
        harness.skip("emscripten is not installed (Debian package emscripten; "
                     "tools/install-deps web installs it); browser tests skipped")
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    env.pop("EM_CACHE", None)
    steps = [["emcmake", "cmake", "-S", source, "-B", build, f"-DZELMO_WEB_PAGE={page}"],
             ["cmake", "--build", build, "-j4"]]
    for step in steps:
        result = subprocess.run(step, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout[-20000:], result.stderr[-20000:], sep="\n")
            sys.exit(1)
    print(f"the page is in {page}")


if __name__ == "__main__":
    main()
