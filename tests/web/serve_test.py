"""tools/serve-web on a port that another program holds: one line that says so and names the
command with another port, and no traceback.

Usage: serve_test.py SERVE_WEB FOLDER
"""
import socket
import subprocess
import sys


def main():
    serve, folder = sys.argv[1:3]
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        cases = ((None, f"tools/serve-web {folder} {port + 1}"),
                 ("PORT={port} ./play --web", f"PORT={port + 1} ./play --web"))
        for how, named in cases:
            env = {"PATH": "/usr/bin:/bin"}
            if how:
                env["ZELMO_SERVE_HOW"] = how
            result = subprocess.run([sys.executable, serve, folder, str(port)], env=env,
                                    capture_output=True, text=True, timeout=30)
            said = result.stderr.splitlines()
            expected = [f"Port {port} is taken by another program: choose another, e.g. {named}."]
            if result.returncode != 1 or said != expected:
                print(f"exit {result.returncode}, said {said!r}, expected {expected!r}")
                sys.exit(1)


if __name__ == "__main__":
    main()
