#!/usr/bin/env python3
"""What the operator of a hall does: copies of its database, the user it serves as, ./play --hall.

  operate_test.py SERVER PG_CLUSTER SOURCE_DIR BUILD_DIR CASE

SERVER is zelmo-hall built with the tests' stand-in verifier (tests/hall/fake_verifier.h),
PG_CLUSTER the script that starts a private PostgreSQL cluster, SOURCE_DIR the tree (for
./play), BUILD_DIR the build that holds the real zelmo-hall. Every server listens on 127.0.0.1,
in a temporary directory, and is stopped when the case ends.

  backup-sqlite    zelmo-hall --backup taken while a hall serves and is written to: the copy,
                   opened as --db of a new server, shows a page and /api/hall that the original
                   showed between two of its submissions (no later than the backup's end, no
                   earlier than its start), takes new games, and refuses those it holds; the
                   copy made anew over an older file; a copy of a database that is not there,
                   of the database onto itself, and of PostgreSQL, refused in one line
  backup-postgres  the same with pg_dump of the hall's database in a private cluster, restored
                   with pg_restore into a fresh database, as doc/hall.md says
  unwritable       a database the serving user cannot keep: one line that names the user, the
                   folder (or the file) and what to do, exit status 1; a folder it can write
                   serves
  play-root        ./play --hall started by root serves as nobody, or the user of --user, in a
                   folder of that user's own beside the game's files where the user can reach
                   them, else in one made for it in /tmp; a folder of another owner or a link in
                   its place is left alone; the hall's page is served
"""

import atexit
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

SERVER, CLUSTER, SOURCE, BUILD, CASE = sys.argv[1:6]
AS_ROOT = os.geteuid() == 0
# Every process a case started, ended when the case ends however it ends.
STARTED = []
SCRATCH = []


@atexit.register
def clean_up():
    for process in STARTED:
        if process.poll() is None:
            process.kill()
            process.wait()
    for path in SCRATCH:
        shutil.rmtree(path, ignore_errors=True)


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def scratch(mode=0o755):
    """A temporary directory of the case's, removed at its end."""
    path = tempfile.mkdtemp(prefix="zelmo-operate-")
    os.chmod(path, mode)
    SCRATCH.append(path)
    return path


def give(path, user):
    """path belongs to user (when the tests run as root; otherwise it is the tests' already)."""
    if AS_ROOT:
        entry = pwd.getpwnam(user)
        os.chown(path, entry.pw_uid, entry.pw_gid)


def as_user(user):
    """The prefix that runs a command as user, when the tests run as root."""
    if not AS_ROOT:
        return []
    return ["setpriv", "--reuid=" + user, "--regid=%d" % pwd.getpwnam(user).pw_gid,
            "--init-groups", "--"]


class Reader:
    """Reads a process's lines on a thread of its own, so that a wait for a line has a deadline."""

    def __init__(self, stream):
        self.lines = []
        self.done = False
        self.changed = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()
        with self.changed:
            self.done = True
            self.changed.notify_all()

    def wait_for(self, pattern, seconds):
        """The first match of pattern in a line, waiting up to seconds; None once the stream
        ends without one or the time is up."""
        deadline = time.monotonic() + seconds
        with self.changed:
            while True:
                for line in self.lines:
                    match = re.search(pattern, line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if self.done or left <= 0:
                    return None
                self.changed.wait(left)

    def text(self):
        with self.changed:
            return "".join(self.lines)


class Server:
    """A hall on a port of its own, its output read as it comes."""

    def __init__(self, args, env=None, cwd=None):
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, env=env, cwd=cwd, start_new_session=True)
        STARTED.append(self.process)
        self.output = Reader(self.process.stdout)
        match = self.output.wait_for(r"serving .* on http://127\.0\.0\.1:(\d+)/", 240)
        if not match:
            self.process.kill()
            fail("the hall did not start: %s" % self.output.text())
        self.port = int(match.group(1))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                fail("the hall did not stop on SIGTERM")
        return self.process.returncode


def hall(db, *extra):
    args = [SERVER, "--db", db, "--listen", "127.0.0.1:0"] + list(extra)
    if AS_ROOT:
        args += ["--user", "nobody"]
    return Server(args)


def request(port, method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request(method, path, body=body)
        res = conn.getresponse()
        return res.status, res.read()
    finally:
        conn.close()


def submit(port, body):
    status, answer = request(port, "POST", "/api/recordings", body.encode())
    return status, json.loads(answer)


def pages(port):
    """The hall's page and /api/hall, as bytes."""
    shown = []
    for path in ("/", "/api/hall"):
        status, body = request(port, "GET", path)
        if status != 200:
            fail("GET %s answered %d" % (path, status))
        shown.append(body)
    return tuple(shown)


def recording(n):
    """The stand-in recording of sitting n: three won games, entered together or not at all."""
    lines = ["FAKE %d" % (5000 + n)]
    for g in range(1, 4):
        lines.append("won %d %d %s %d Q%d" % (g, n % 5, "Y" if n % 2 else "N", 10 * n + g, n))
    return "\n".join(lines) + "\n"


def check_copy(original, take_copy, open_copy):
    """Takes a copy while one writer submits recordings to the original and, after each answer,
    reads its pages; the hall served from the copy must show what the original showed at one of
    those moments, no earlier than the copy's start and no later than its end."""
    shown = [pages(original.port)]
    sent = []
    started = threading.Event()
    ended = threading.Event()
    marks = {}
    problems = []

    def writer():
        n = 0
        after_end = 0
        try:
            while after_end < 3 and n < 2000:
                n += 1
                status, answer = submit(original.port, recording(n))
                if status != 200 or len(answer.get("games", [])) != 3:
                    problems.append("submission %d answered %d %s" % (n, status, answer))
                    return
                sent.append(n)
                shown.append(pages(original.port))
                if len(shown) == 4:
                    started.set()
                if ended.is_set():
                    after_end += 1
        except BaseException as e:  # noqa: BLE001 - the main thread reports it
            problems.append(repr(e))

    thread = threading.Thread(target=writer)
    thread.start()
    if not started.wait(120):
        fail("the original took no submissions: %s" % problems)
    marks["start"] = len(shown) - 1
    take_copy()
    marks["end"] = len(shown)
    ended.set()
    thread.join(300)
    if problems:
        fail("while the copy was taken: %s" % problems[0])
    copy = open_copy()
    restored = pages(copy.port)
    found = [i for i, p in enumerate(shown) if p == restored]
    if not found:
        fail("the copy shows a hall that the original never showed:\n%s" % restored[1][:2000])
    k = found[0]
    print("the copy is the hall after %d of %d submissions (%d when the copy began, %d when it "
          "ended)" % (k, len(sent), marks["start"], marks["end"]), flush=True)
    if not marks["start"] <= k <= marks["end"]:
        fail("the copy is the hall after %d submissions, not between %d and %d" %
             (k, marks["start"], marks["end"]))
    # The copy is a hall that goes on: new games enter after the ones it holds, and a game it
    # holds is refused as in the hall.
    status, answer = submit(copy.port, recording(5000))
    if status != 200 or len(answer.get("games", [])) != 3:
        fail("a new recording sent to the copy answered %d %s" % (status, answer))
    if k > 0:
        status, answer = submit(copy.port, recording(sent[k - 1]))
        if status != 409:
            fail("a recording that the copy holds answered %d %s" % (status, answer))
    if k < len(sent):
        status, answer = submit(copy.port, recording(sent[k]))
        if status != 200:
            fail("a recording entered after the copy answered %d %s" % (status, answer))
    copy.stop()


def backup_sqlite():
    folder = scratch()
    give(folder, "nobody")
    db = os.path.join(folder, "hall.sqlite")
    copy = os.path.join(folder, "copy.sqlite")
    # An older file of the copy's name: the copy is made anew in its place.
    with open(copy, "w") as f:
        f.write("an older copy\n")
    give(copy, "nobody")
    original = hall(db)

    def take_copy():
        out = subprocess.run(as_user("nobody") + [SERVER, "--db", db, "--backup", copy],
                             capture_output=True, text=True, timeout=120)
        if out.returncode != 0 or out.stdout.strip() != "zelmo-hall: copied %s to %s" % (db, copy):
            fail("--backup: %d %s %s" % (out.returncode, out.stdout, out.stderr))

    check_copy(original, take_copy, lambda: hall(copy))
    left = sorted(os.listdir(folder))
    if any(name.startswith("copy.sqlite.new") for name in left):
        fail("the copy left its draft: %s" % left)

    junk = os.path.join(folder, "junk.txt")
    with open(junk, "w") as f:
        f.write("no database\n" * 100)
    # name | --db | --backup | what the one line says
    refusals = [
        ("a database that is not there", os.path.join(folder, "none.sqlite"),
         os.path.join(folder, "x.sqlite"), "there is no database " + os.path.join(folder, "none.sqlite")),
        ("the database onto itself", db, db, db + " is the database itself"),
        ("a PostgreSQL database", "postgresql://hall@127.0.0.1:1/hall",
         os.path.join(folder, "x.sqlite"), "pg_dump"),
        ("a file that is no hall's", junk, os.path.join(folder, "x.sqlite"),
         junk + " is not a hall's database"),
        ("into a folder that is not there", db, os.path.join(folder, "none", "x.sqlite"),
         "there is no folder %s for the copy" % os.path.join(folder, "none")),
    ]
    before = pages(original.port)
    for name, source, target, says in refusals:
        out = subprocess.run(as_user("nobody") + [SERVER, "--db", source, "--backup", target],
                             capture_output=True, text=True, timeout=120)
        lines = out.stderr.splitlines()
        if out.returncode == 0 or len(lines) != 1 or says not in lines[0]:
            fail("--backup of %s: status %d, %r" % (name, out.returncode, out.stderr))
        if os.path.exists(os.path.join(folder, "x.sqlite")):
            fail("--backup of %s made a file" % name)
    if pages(original.port) != before:
        fail("a refused copy changed the hall")
    if original.stop() != 0:
        fail("the original did not stop cleanly")
    print("PASS", flush=True)


def backup_postgres():
    cluster = tempfile.mkdtemp(prefix="zelmo-operate-pg-")
    os.rmdir(cluster)
    subprocess.run([CLUSTER, "start", cluster], check=True, timeout=240)
    atexit.register(lambda: subprocess.run([CLUSTER, "stop", cluster], timeout=240))
    with open(os.path.join(cluster, "conninfo")) as f:
        address = f.read().strip()
    base = address.rsplit("/", 1)[0]
    original = hall(address)
    dump = os.path.join(scratch(), "hall.dump")

    def take_copy():
        subprocess.run(["pg_dump", "--format=custom", "--file=" + dump, address], check=True,
                       timeout=240)

    def open_copy():
        subprocess.run(["psql", address, "-qtAX", "-c", "CREATE DATABASE restored"], check=True,
                       timeout=120)
        subprocess.run(["pg_restore", "--no-owner", "--dbname=" + base + "/restored", dump],
                       check=True, timeout=240)
        return hall(base + "/restored")

    check_copy(original, take_copy, open_copy)
    out = subprocess.run([SERVER, "--db", address, "--backup", dump + ".sqlite"],
                         capture_output=True, text=True, timeout=120)
    if out.returncode == 0 or "pg_dump" not in out.stderr:
        fail("--backup of PostgreSQL: %d %s" % (out.returncode, out.stderr))
    if original.stop() != 0:
        fail("the original did not stop cleanly")
    print("PASS", flush=True)


def unwritable():
    user = "nobody" if AS_ROOT else pwd.getpwuid(os.geteuid()).pw_name
    top = scratch()
    shut = os.path.join(top, "shut")
    os.makedirs(os.path.join(shut, "inner"))
    kept = os.path.join(top, "kept")
    os.mkdir(kept)
    with open(os.path.join(kept, "hall.sqlite"), "w"):
        pass
    writable = os.path.join(top, "writable")
    os.mkdir(writable)
    give(writable, user)
    # As root, the folders are root's, which nobody may not enter or write; otherwise they are
    # the tests' own, shut to their user.
    give(kept, user)
    os.chmod(shut, 0o700 if AS_ROOT else 0o000)
    os.chmod(os.path.join(kept, "hall.sqlite"), 0o644 if AS_ROOT else 0o444)
    readonly = os.path.join(top, "readonly")
    os.mkdir(readonly, 0o555)
    u = "user " + user
    # name | --db | what the line says after "zelmo-hall: DB: "
    cases = [
        ("a folder the user cannot write", os.path.join(readonly, "hall.sqlite"),
         "%s cannot write the folder %s, where the database and its journal are kept: give --db "
         "a file in a folder that %s can write, or make %s writable for %s"
         % (u, readonly, u, readonly, u)),
        ("a folder the user cannot reach", os.path.join(shut, "inner", "hall.sqlite"),
         "%s cannot enter %s, on the way to the database's folder %s" % (u, shut,
                                                                         os.path.join(shut, "inner"))),
        ("a folder that is not there", os.path.join(top, "none", "hall.sqlite"),
         "there is no folder %s for the database" % os.path.join(top, "none")),
        ("a database the user may only read", os.path.join(kept, "hall.sqlite"),
         "%s cannot write this database: give --db a file that %s can write" % (u, u)),
    ]
    for name, db, says in cases:
        args = [SERVER, "--db", db, "--listen", "127.0.0.1:0"]
        if AS_ROOT:
            args += ["--user", user]
        out = subprocess.run(args, capture_output=True, text=True, timeout=120)
        lines = out.stderr.splitlines()
        if out.returncode != 1 or len(lines) != 1 or not lines[0].startswith(
                "zelmo-hall: %s: %s" % (db, says)):
            fail("%s: status %d, %r, not 'zelmo-hall: %s: %s...'" % (name, out.returncode,
                                                                     out.stderr, db, says))
        if lines[0].count(db) != 1:
            fail("%s: the line names the database more than once: %s" % (name, lines[0]))
    # From a folder of its own, the hall serves.
    server = hall(os.path.join(writable, "hall.sqlite"))
    pages(server.port)
    if server.stop() != 0:
        fail("the hall did not stop cleanly")
    os.chmod(shut, 0o700)
    print("PASS", flush=True)


def play_root():
    if not AS_ROOT:
        print("SKIPPED: ./play --hall as root needs the tests to run as root", flush=True)
        sys.exit(77)
    stub = scratch()
    # ./play's tree: the script itself, its install of packages (nothing to install here), the
    # build that the tests already made, and an emscripten whose browser edition is one page.
    tree = os.path.join(stub, "tree")
    os.makedirs(os.path.join(tree, "tools"))
    os.makedirs(os.path.join(tree, "build"))
    shutil.copy(os.path.join(SOURCE, "play"), tree)
    with open(os.path.join(tree, "tools", "install-deps"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(tree, "tools", "install-deps"), 0o755)
    os.symlink(BUILD, os.path.join(tree, "build", "play"))
    page = os.path.join(stub, "page")
    os.makedirs(page)
    with open(os.path.join(page, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.25)\nproject(page NONE)\n"
                "file(WRITE ${ZELMO_WEB_PAGE}/index.html \"<p>the browser edition</p>\")\n")
    bin_dir = os.path.join(stub, "bin")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "emcmake"), "w") as f:
        f.write('#!/bin/bash\n# The page of one file in place of the browser edition.\nargs=()\n'
                'while [ $# -gt 0 ]; do\n  if [ "$1" = -S ]; then args+=(-S "%s"); shift 2;\n'
                '  else args+=("$1"); shift; fi\ndone\nexec "${args[@]}"\n' % page)
    os.chmod(os.path.join(bin_dir, "emcmake"), 0o755)

    def start(data, *args):
        env = {"PATH": bin_dir + ":" + os.environ["PATH"], "HOME": os.path.join(stub, "home"),
               "ZELMO_DIR": data, "PORT": "0", "LANG": "C.UTF-8"}
        return Server(["bash", os.path.join(tree, "play"), "--hall"] + list(args), env=env,
                      cwd=stub)

    def uid_of(pid):
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("Uid:"):
                    return [int(x) for x in line.split()[1:]]
        return []

    open_data = os.path.join(stub, "data")
    os.mkdir(open_data)
    shut_top = scratch(0o700)
    shut_data = os.path.join(shut_top, "data")
    os.mkdir(shut_data)
    root_owned = os.path.join(stub, "root-owned")
    os.mkdir(root_owned)
    linked_data = os.path.join(stub, "linked")
    os.mkdir(linked_data)
    os.symlink(root_owned, os.path.join(linked_data, "hall-nobody"))
    taken_data = os.path.join(stub, "taken")
    os.mkdir(taken_data)
    os.mkdir(os.path.join(taken_data, "hall-nobody"))
    # name | data directory | ./play's arguments | user | folder ("tmp": one made in /tmp)
    cases = [
        ("the data directory open to nobody", open_data, [], "nobody",
         os.path.join(open_data, "hall-nobody")),
        ("the same again, its folder kept", open_data, [], "nobody",
         os.path.join(open_data, "hall-nobody")),
        ("another user named", open_data, ["--user", "daemon"], "daemon",
         os.path.join(open_data, "hall-daemon")),
        ("a data directory that nobody cannot reach", shut_data, [], "nobody", "tmp"),
        ("a link in the folder's place", linked_data, [], "nobody", "tmp"),
        ("a folder of root's in its place", taken_data, [], "nobody", "tmp"),
    ]
    first = None
    for name, data, args, user, folder in cases:
        server = start(data, *args)
        said = re.search(r"Root does not serve: the hall serves as (\S+), with its tables in "
                         r"(\S+)/hall\.sqlite\.\n", server.output.text())
        if not said:
            fail("%s: ./play said %s" % (name, server.output.text()))
        if said.group(1) != user:
            fail("%s: served as %s" % (name, said.group(1)))
        used = said.group(2)
        if folder == "tmp":
            if not re.fullmatch(r"/tmp/zelmo-hall-%s\.\w+" % user, used):
                fail("%s: the folder is %s" % (name, used))
            SCRATCH.append(used)
        elif used != folder:
            fail("%s: the folder is %s, not %s" % (name, used, folder))
        entry = pwd.getpwnam(user)
        if uid_of(server.process.pid) != [entry.pw_uid] * 4:
            fail("%s: the hall runs as %s" % (name, uid_of(server.process.pid)))
        info = os.lstat(used)
        if not stat.S_ISDIR(info.st_mode) or info.st_uid != entry.pw_uid:
            fail("%s: %s is not a folder of %s's" % (name, used, user))
        status, body = request(server.port, "GET", "/")
        if status != 200 or b"<h1>" not in body:
            fail("%s: GET / answered %d" % (name, status))
        # The browser edition's folder, which the user reads too.
        status, body = request(server.port, "GET", "/play/index.html")
        if status != 200 or b"the browser edition" not in body:
            fail("%s: GET /play/index.html answered %d" % (name, status))
        if server.stop() != 0:
            fail("%s: the hall did not stop cleanly" % name)
        database = os.stat(os.path.join(used, "hall.sqlite"))
        if database.st_uid != entry.pw_uid:
            fail("%s: the database belongs to %d" % (name, database.st_uid))
        if name.startswith("the same again"):
            if (database.st_ino, database.st_dev) != first:
                fail("%s: the database was made again" % name)
        first = (database.st_ino, database.st_dev)
    # What was in the folder's place is as it was.
    if os.stat(root_owned).st_uid != 0 or os.listdir(root_owned) or \
            os.stat(os.path.join(taken_data, "hall-nobody")).st_uid != 0:
        fail("the folder in the way was changed")
    print("PASS", flush=True)


CASES = {"backup-sqlite": backup_sqlite, "backup-postgres": backup_postgres,
         "unwritable": unwritable, "play-root": play_root}
CASES[CASE]()
