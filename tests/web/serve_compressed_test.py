"""tools/serve-web sends a file compressed as the build left it beside the file (FILE.br, FILE.gz)
in the encoding that the request takes, brotli first, and the file itself to a request that takes
neither; the bytes, taken apart, are the file's.

Usage: serve_compressed_test.py SERVE_WEB
"""
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile
import urllib.request

SKIP = 77


def brotli(*args, data):
    return subprocess.run(["brotli", *args], input=data, capture_output=True, check=True).stdout


def main():
    serve = sys.argv[1]
    if shutil.which("brotli") is None:
        print("SKIPPED: brotli is not installed (Debian package brotli; tools/install-deps tests)")
        sys.exit(SKIP)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        rng = random.Random(7)
        files = {"index.html": b"<!DOCTYPE html><p>the game</p>" + b" " * 3000,
                 "zelmo.wasm": bytes(rng.randrange(64) for _ in range(60000)),
                 "page.js": b"// no copies beside it\n" * 100}
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            if name != "page.js":
                with open(os.path.join(folder, name + ".gz"), "wb") as f:
                    f.write(gzip.compress(data, 9, mtime=0))
                with open(os.path.join(folder, name + ".br"), "wb") as f:
                    f.write(brotli("-c", data=data))
        server = subprocess.Popen([sys.executable, serve, folder, "0"], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        try:
            # "Zelmo is served on http://127.0.0.1:PORT/ (Ctrl-C stops it)", once it listens.
            line = server.stdout.readline()
            address = line.split()[4]
            cases = (("zelmo.wasm", "br", "br"), ("zelmo.wasm", "gzip, deflate, br", "br"),
                     ("zelmo.wasm", "gzip", "gzip"), ("zelmo.wasm", "br;q=0, gzip", "gzip"),
                     ("zelmo.wasm", "", None), ("zelmo.wasm", "identity", None),
                     ("", "br", "br"), ("index.html", "gzip", "gzip"), ("page.js", "br", None))
            for path, accepts, encoding in cases:
                name = path or "index.html"
                request = urllib.request.Request(address + path)
                if accepts:
                    request.add_header("Accept-Encoding", accepts)
                with urllib.request.urlopen(request, timeout=30) as answer:
                    body = answer.read()
                    headers = answer.headers
                said = f"{path or '/'} with Accept-Encoding: {accepts!r}"
                if headers.get("Content-Encoding") != encoding:
                    failures.append(f"{said}: sent as {headers.get('Content-Encoding')}, "
                                    f"expected {encoding}")
                    continue
                decoded = {"br": lambda b: brotli("-dc", data=b), "gzip": gzip.decompress,
                           None: lambda b: b}[encoding](body)
                if decoded != files[name]:
                    failures.append(f"{said}: the bytes taken apart are not the file's")
                want_type = "application/wasm" if name.endswith(".wasm") else None
                if want_type and headers.get("Content-Type") != want_type:
                    failures.append(f"{said}: Content-Type {headers.get('Content-Type')}")
                if name != "page.js" and headers.get("Vary") != "Accept-Encoding":
                    failures.append(f"{said}: no Vary: Accept-Encoding")
        finally:
            server.terminate()
            server.wait(timeout=30)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
