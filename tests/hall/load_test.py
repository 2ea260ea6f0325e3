#!/usr/bin/env python3
"""The hall server as a whole, under load and faults, against a private PostgreSQL cluster.

  load_test.py SERVER PG_CLUSTER CASE

SERVER is zelmo-hall built with the tests' stand-in verifier (tests/hall/fake_verifier.h: a
"recording" says what its replay would find), PG_CLUSTER the script that starts a private
cluster. Each case starts its own cluster in a temporary directory and stops it afterwards;
every connection is to 127.0.0.1; every case is bounded in requests and time.

  load      500 submissions from 50 clients to two servers on one database: every one
            answered, none lost, none entered twice, the same recording sent by two clients at
            once entered once, the tables equal to a serial run; throughput and p99 beside one
            server's
  kill      a server killed with SIGKILL in the middle of submissions leaves no half-entered
            recording; what it answered 200 is kept
  restart   the database restarted under load: 503 with Retry-After meanwhile, then 200 again
  malformed 1,000 malformed requests: no crash, memory flat, the server still answering
  stop      SIGTERM: the request in progress is answered, then the server ends with status 0
  real      the same with real recordings of won games (made by zelmo_hall_recordings, the
            game's own recorder over the tests' bot) to two real zelmo-hall servers, each
            recording replayed by the game's verifier: fewer of them, so that the replays fit
            in CI's time; the stand-in verifier stays for the cases that need a verification of
            a chosen length (a slow one to kill or stop a server in the middle of it)
  submit    zelmo --submit (the game, its path in ZELMO): the hall's answer in one line, a hall
            that cannot be reached named with the file kept, within the 5 s budget
  limits    the deadlines and limits of a connection: a head that does not come whole within
            its deadline and a body slower than the least rate are cut, those within them
            answered; a declared body over the limit (or a length that is not one) answered at
            once, before any of it is sent; the connections of one client address held to their
            number while another address is served; and the log's line of every request
  attack    1,000 connections trickling a byte a second, from many loopback addresses, and 50
            clients sending the largest recordings at once, replayed at length and refused: the
            p99 of GET / from another client within 100 ms, beside the p99 with no attack in the
            same run; the server's memory afterwards within its bound of before

Connections come from 127.0.0.1 unless a case says otherwise: the cases that need many client
addresses bind their sockets to others of 127.0.0.0/8.
"""

import atexit
import http.client
import json
import os
import random
import re
import resource
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hall_processes  # noqa: E402

SERVER, CLUSTER, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
AS_ROOT = os.geteuid() == 0
# Every server a case started, ended when the case ends however it ends.
STARTED = []


@atexit.register
def end_servers():
    for server in STARTED:
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


class Cluster:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zelmo-hall-pg-")
        os.rmdir(self.dir)
        subprocess.run([CLUSTER, "start", self.dir], check=True, timeout=120)
        with open(os.path.join(self.dir, "conninfo")) as f:
            self.address = f.read().strip()

    def command(self, action):
        subprocess.run([CLUSTER, action, self.dir], check=True, timeout=120)

    def fresh(self, name):
        """A new empty database; its address."""
        self.sql("CREATE DATABASE " + name)
        return self.address.rsplit("/", 1)[0] + "/" + name

    def sql(self, statement, database=None):
        address = database or self.address
        out = subprocess.run(["psql", address, "-tAX", "-c", statement], check=True,
                             capture_output=True, text=True, timeout=60)
        return out.stdout.strip()

    def stop(self):
        subprocess.run([CLUSTER, "stop", self.dir], timeout=120)


class Server:
    def __init__(self, db, *extra, program=None):
        args = [program or SERVER, "--db", db, "--listen", "127.0.0.1:0"] + list(extra)
        if AS_ROOT:
            args += ["--user", "nobody"]
        env = dict(os.environ)
        # The sanitizers' quarantine of freed memory would read as growth.
        env["ASAN_OPTIONS"] = "quarantine_size_mb=1:detect_leaks=0"
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, env=env)
        STARTED.append(self)
        self.port, said = hall_processes.served_port(self.process)
        if self.port is None:
            fail("the server did not start: " + "".join(said))
        self.rest = []
        hall_processes.drain(self.process, self.rest)

    def alive(self):
        return self.process.poll() is None

    def rss_kb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                return self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                fail("the server did not stop on SIGTERM")
        return self.process.returncode


def post(port, body, timeout=30, retry=True):
    """Sends a recording; (status, answer, seconds, tries). A 503 is tried again after its
    Retry-After, up to 50 times."""
    start = time.monotonic()
    tries = 0
    while True:
        tries += 1
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        try:
            conn.request("POST", "/api/recordings", body=body.encode(),
                         headers={"Content-Type": "application/x-asciicast"})
            res = conn.getresponse()
            status, data, after = res.status, res.read(), res.getheader("Retry-After")
        finally:
            conn.close()
        if status == 503 and retry and tries < 50:
            if after is None:
                fail("503 without Retry-After")
            time.sleep(min(float(after), 0.2))
            continue
        return status, json.loads(data), time.monotonic() - start, tries


def get(port, path, timeout=10):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("GET", path)
        res = conn.getresponse()
        return res.status, res.read()
    finally:
        conn.close()


def recording(n, games=1, rating=None):
    """The stand-in recording of sitting n: its won games rated apart from every other's."""
    lines = ["FAKE %d" % (1000 + n)]
    for g in range(1, games + 1):
        lines.append("won %d %d %s %d P%d" % (g, n % 5, "Y" if n % 2 else "N",
                                             rating or (10 * n + g), n))
    lines.append("sleep 5")
    return "\n".join(lines) + "\n"


def tables(port):
    """Every table of every level as (level, deflectors, initials, rating) rows, in order."""
    rows = []
    for level in range(5):
        status, body = get(port, "/api/hall?level=%d" % level)
        if status != 200:
            fail("GET /api/hall answered %d" % status)
        for t in json.loads(body)["tables"]:
            if t["day"] is None:
                rows.append([(t["level"], t["deflectors"], e["initials"], e["rating"])
                             for e in t["entries"]])
    return rows


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def run_load(ports, singles, pairs, clients):
    """Sends every single recording once and every pair's recording from two clients at once
    (to different servers); the answers and the time taken."""
    work = [("single", b) for b in singles] + [("pair", b) for b in pairs]
    random.Random(7).shuffle(work)
    lock = threading.Lock()
    answers = []
    errors = []

    def send(port, body):
        status, answer, seconds, tries = post(port, body)
        with lock:
            answers.append((body, status, answer, seconds, tries))

    def worker(index):
        while True:
            with lock:
                if not work:
                    return
                kind, body = work.pop()
            try:
                if kind == "single":
                    send(ports[index % len(ports)], body)
                else:
                    gate = threading.Barrier(2)

                    def at_once(port):
                        gate.wait()
                        send(port, body)
                    both = [threading.Thread(target=at_once, args=(ports[i % len(ports)],))
                            for i in (index, index + 1)]
                    for t in both:
                        t.start()
                    for t in both:
                        t.join()
            except Exception as e:  # noqa: BLE001 - every failure is reported
                with lock:
                    errors.append(repr(e))

    start = time.monotonic()
    threads = [threading.Thread(target=worker, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
    elapsed = time.monotonic() - start
    if errors:
        fail("requests failed: %s" % errors[:5])
    return answers, elapsed


def check_answers(answers, singles, pairs):
    """Every recording answered: each sent once entered (200), each of the pairs entered once
    and refused once as already in the hall (409), nothing else. Returns the entered ones."""
    total, twice = len(singles) + 2 * len(pairs), len(pairs)
    if len(answers) != total:
        fail("%d of %d answered" % (len(answers), total))
    entered = [x for x in answers if x[1] == 200]
    refused = [x for x in answers if x[1] == 409]
    others = [x for x in answers if x[1] not in (200, 409)]
    if others:
        fail("unexpected answers: %s" % [(x[1], x[2]) for x in others[:5]])
    if len(entered) != total - twice or len(refused) != twice:
        fail("%d entered and %d refused as already in the hall (%d and %d expected)"
             % (len(entered), len(refused), total - twice, twice))
    if {x[0] for x in refused} != set(pairs):
        fail("a recording sent once was refused")
    return entered


def check_serial(cluster, bodies, shown, program=None):
    """The same recordings one after another, to one server on a database of its own: its
    tables are those that the load left."""
    serial = Server(cluster.fresh("serial"), program=program)
    for body in bodies:
        status = post(serial.port, body)[0]
        if status != 200:
            fail("the serial run answered %d" % status)
    if tables(serial.port) != shown:
        fail("the tables differ from those of a serial run")
    serial.stop()


def case_load():
    cluster = Cluster()
    try:
        singles = [recording(n) for n in range(450)]
        pairs = [recording(1000 + n) for n in range(25)]
        a = Server(cluster.fresh("shared"))
        b = Server(cluster.address.rsplit("/", 1)[0] + "/shared")
        answers, elapsed = run_load([a.port, b.port], singles, pairs, 50)
        entered = check_answers(answers, singles, pairs)
        shared_db = cluster.address.rsplit("/", 1)[0] + "/shared"
        counts = cluster.sql("SELECT count(*), count(DISTINCT game_key) FROM entries", shared_db)
        if counts != "475|475":
            fail("the database holds %s entries (475|475 expected)" % counts)
        if cluster.sql("SELECT count(*) FROM recordings", shared_db) != "475":
            fail("the database holds another number of recordings than 475")
        two = tables(a.port)
        if two != tables(b.port):
            fail("the two servers show different tables")
        latencies = [x[3] for x in answers]
        retried = sum(x[4] - 1 for x in answers)
        a.stop()
        b.stop()

        check_serial(cluster, singles + pairs, two)

        one = Server(cluster.fresh("single"))
        one_answers, one_elapsed = run_load([one.port], singles, pairs, 50)
        one.stop()
        one_latencies = [x[3] for x in one_answers]
        print("two servers: %.0f submissions/s, p99 %.0f ms, median %.0f ms, %d retried after 503"
              % (500 / elapsed, 1000 * percentile(latencies, 99), 1000 * percentile(latencies, 50),
                 retried))
        print("one server:  %.0f submissions/s, p99 %.0f ms, median %.0f ms"
              % (500 / one_elapsed, 1000 * percentile(one_latencies, 99),
                 1000 * percentile(one_latencies, 50)))
    finally:
        cluster.stop()


def case_real():
    """Real won recordings, really verified, from 10 clients to two zelmo-hall servers."""
    hall, generator = os.environ["ZELMO_HALL_REAL"], os.environ["ZELMO_HALL_RECORDINGS"]
    tmp = tempfile.mkdtemp()
    cluster = Cluster()
    try:
        subprocess.run([generator, tmp, "60"], check=True, timeout=120)
        made = []
        for n in range(60):
            with open(os.path.join(tmp, "won-%d.cast" % n)) as f:
                made.append(f.read())
        singles, pairs = made[:50], made[50:]
        shared_db = cluster.address.rsplit("/", 1)[0] + "/shared"
        a = Server(cluster.fresh("shared"), program=hall)
        b = Server(shared_db, program=hall)
        answers, elapsed = run_load([a.port, b.port], singles, pairs, 10)
        entered = check_answers(answers, singles, pairs)
        for x in entered:
            games = x[2]["games"]
            if len(games) != 1 or games[0]["level"] != 0 or games[0]["rating"] <= 0:
                fail("a real won recording was entered as %r" % games)
        if cluster.sql("SELECT count(*), count(DISTINCT game_key) FROM entries", shared_db) != "60|60":
            fail("the database holds another number of entries than 60")
        two = tables(a.port)
        if two != tables(b.port):
            fail("the two servers show different tables")
        a.stop()
        b.stop()
        check_serial(cluster, singles + pairs, two, program=hall)
        latencies = [x[3] for x in answers]
        print("real recordings, two servers: %.1f submissions/s, p99 %.0f ms"
              % (70 / elapsed, 1000 * percentile(latencies, 99)))
    finally:
        cluster.stop()
        shutil.rmtree(tmp, ignore_errors=True)


def case_kill():
    cluster = Cluster()
    try:
        db = cluster.fresh("killed")
        a = Server(db)
        b = Server(db)
        lock = threading.Lock()
        answered = []

        def client(index):
            for n in range(index * 100, index * 100 + 100):
                # Three games each: a recording half entered would show as fewer.
                body = recording(n, games=3)
                try:
                    status = post(a.port if n % 2 else b.port, body, timeout=10, retry=False)[0]
                except (OSError, http.client.HTTPException):
                    status = None
                with lock:
                    answered.append((body, status))

        threads = [threading.Thread(target=client, args=(i,)) for i in range(20)]
        for t in threads:
            t.start()
        time.sleep(0.7)
        a.process.kill()
        a.process.wait()
        for t in threads:
            t.join(timeout=120)
        half = cluster.sql("SELECT count(*) FROM recordings r WHERE (SELECT count(*) FROM entries e "
                           "WHERE e.recording = r.id) <> 3", db)
        if half != "0":
            fail("%s recordings are half entered" % half)
        for body, status in answered:
            if status == 200:
                ok = post(b.port, body, retry=True)[0]
                if ok != 409:
                    fail("a recording answered 200 was not kept (now %d)" % ok)
            elif status is None:
                # Cut off: sent again, it is entered whole or found already there.
                again = post(b.port, body)[0]
                if again not in (200, 409):
                    fail("a recording cut off answers %d when sent again" % again)
        half = cluster.sql("SELECT count(*) FROM recordings r WHERE (SELECT count(*) FROM entries e "
                           "WHERE e.recording = r.id) <> 3", db)
        if half != "0":
            fail("%s recordings are half entered after the resends" % half)
        cut = sum(1 for _, s in answered if s is None)
        print("killed mid-load: %d of %d requests cut off or refused, none half entered"
              % (cut, len(answered)))
        b.stop()
    finally:
        cluster.stop()


def case_restart():
    cluster = Cluster()
    try:
        server = Server(cluster.fresh("restarted"))
        lock = threading.Lock()
        seen = []
        stop = threading.Event()

        def client(index):
            n = index * 100000
            while not stop.is_set():
                n += 1
                try:
                    status = post(server.port, recording(n), timeout=15, retry=False)[0]
                except (OSError, http.client.HTTPException) as e:
                    status = repr(e)
                with lock:
                    seen.append((time.monotonic(), status))
                time.sleep(0.01)

        threads = [threading.Thread(target=client, args=(i,)) for i in range(10)]
        for t in threads:
            t.start()
        time.sleep(1.0)
        down = time.monotonic()
        cluster.command("halt")
        time.sleep(2.0)
        up = time.monotonic()
        cluster.command("resume")
        time.sleep(3.0)
        stop.set()
        for t in threads:
            t.join(timeout=60)
        if not server.alive():
            fail("the server ended: " + "".join(server.rest))
        statuses = {s for _, s in seen}
        if not statuses <= {200, 503}:
            fail("answers other than 200 and 503: %s" % statuses)
        meanwhile = [s for t, s in seen if down + 0.5 < t < up]
        if not meanwhile or set(meanwhile) != {503}:
            fail("while the database was down the server answered %s" % set(meanwhile))
        after = [s for t, s in seen if t > up + 2.0]
        if 200 not in after:
            fail("the server did not carry on after the database came back")
        print("database down 2 s: %d answered 503 meanwhile, %d entered after"
              % (len(meanwhile), after.count(200)))
        if server.stop() != 0:
            fail("the server did not end cleanly")
    finally:
        cluster.stop()


MALFORMED = [
    b"",
    b"\r\n\r\n",
    b"GARBAGE\r\n\r\n",
    b"\x00\xff\xfe\x16\x03\x01\x02\x00",
    b"GET\r\n\r\n",
    b"GET / HTTP/9.9\r\n\r\n",
    b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"b" * 100000 + b"\r\n\r\n",
    b"GET / HTTP/1.1\r\n" + b"X-Many: y\r\n" * 5000 + b"\r\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\nFAKE 1\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\nFAKE 1\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nshort",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nmuch longer than three",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 9\r\n\r\nFAKE 1\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\nab",
    b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 3000000\r\n\r\n" + b"x" * 1000,
    b"GET /api/hall?level=%ff%00&day=%%%% HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /recordings/-1.cast HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /play/..%2f..%2fetc%2fpasswd HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\nRange: bytes=99999999-1\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
]


def send_raw(port, data, slow=False):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        if slow:
            # A body that comes a byte now and then, and is given up before it ends.
            s.sendall(b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n")
            for _ in range(3):
                s.sendall(b"F")
                time.sleep(0.3)
        else:
            try:
                s.sendall(data)
            except OSError:
                pass
        try:
            s.shutdown(socket.SHUT_WR)
            while s.recv(65536):
                pass
        except OSError:
            pass
    finally:
        s.close()


def case_malformed():
    tmp = tempfile.mkdtemp(prefix="zelmo-hall-db-")
    if AS_ROOT:
        shutil.chown(tmp, "nobody")
    try:
        server = Server(os.path.join(tmp, "hall.sqlite"), "--threads", "32")

        def round_of(count, offset):
            slow = []
            for i in range(count):
                k = offset + i
                if k % 20 == 19:
                    t = threading.Thread(target=send_raw, args=(server.port, b"", True))
                    t.start()
                    slow.append(t)
                else:
                    send_raw(server.port, MALFORMED[k % len(MALFORMED)])
            for t in slow:
                t.join(timeout=30)
            if not server.alive():
                fail("the server ended: " + "".join(server.rest))

        # The first thousands fill the allocator's and the threads' caches: memory is measured
        # over the thousand after them.
        round_of(1000, 0)
        round_of(1000, 0)
        before = server.rss_kb()
        round_of(1000, 200)
        after = server.rss_kb()
        status = post(server.port, "FAKE 1\nwon 1 1 N 100 OK\n")[0]
        if status != 200 or get(server.port, "/")[0] != 200:
            fail("the server no longer answers as it should")
        grown = after - before
        print("1,000 malformed requests: memory %d kB before, %d kB after (%+d kB)"
              % (before, after, grown))
        if grown > 8 * 1024:
            fail("memory grew by %d kB" % grown)
        if server.stop() != 0:
            fail("the server did not end cleanly")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def case_stop():
    tmp = tempfile.mkdtemp(prefix="zelmo-hall-db-")
    if AS_ROOT:
        shutil.chown(tmp, "nobody")
    try:
        server = Server(os.path.join(tmp, "hall.sqlite"))
        result = {}

        def slow():
            result["answer"] = post(server.port, "FAKE 2\nwon 1 1 N 100 ST\nsleep 1500\n",
                                    retry=False)
        t = threading.Thread(target=slow)
        t.start()
        time.sleep(0.4)
        server.process.send_signal(signal.SIGTERM)
        t.join(timeout=30)
        code = server.process.wait(timeout=30)
        if result.get("answer", (None,))[0] != 200:
            fail("the request in progress was not answered: %s" % result)
        if code != 0:
            fail("the server ended with %d" % code)
        try:
            get(server.port, "/", timeout=2)
            fail("the server still answers after it stopped")
        except OSError:
            pass
        print("SIGTERM: the request in progress answered 200, then the server ended")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def case_submit():
    game = os.environ["ZELMO"]
    tmp = tempfile.mkdtemp(prefix="zelmo-hall-db-")
    if AS_ROOT:
        shutil.chown(tmp, "nobody")
    try:
        server = Server(os.path.join(tmp, "hall.sqlite"))
        path = os.path.join(tmp, "game.cast")
        with open(path, "w") as f:
            f.write("FAKE 77\nwon 1 3 Y 8040 AB\n")
        url = "http://127.0.0.1:%d" % server.port

        def submit(*args, env=None):
            start = time.monotonic()
            out = subprocess.run([game, "--submit", path] + list(args), capture_output=True,
                                 text=True, timeout=30, env=env)
            return out.returncode, out.stdout + out.stderr, time.monotonic() - start

        expected = [
            (("--hall", url), 0, "In the hall of fame: 1st of level 3.\n"),
            (("--hall", url), 1, "This game is in the hall of fame already, as entry 1.\n"),
            (("--hall", "ftp://x"), 2, "zelmo: bad hall of fame address 'ftp://x' (http://HOST[:PORT])\n"),
            ((), 2, "zelmo: --submit needs a hall of fame: --hall URL or ZELMO_HALL\n"),
        ]
        for args, code, text in expected:
            got = submit(*args)
            if got[:2] != (code, text):
                fail("zelmo --submit %s: %r instead of %r" % (" ".join(args), got[:2], (code, text)))
        env = dict(os.environ, ZELMO_HALL=url)
        with open(path, "w") as f:
            f.write("FAKE 78\ndiffers at 2.5 s: the screen differs at row 4\n")
        got = submit(env=env)
        if got[:2] != (1, "At 2.5 s: the screen differs at row 4.\n"):
            fail("zelmo --submit with ZELMO_HALL: %r" % (got[:2],))
        server.stop()
        # Nobody listens there now; and a hall that takes the connection and never answers.
        got = submit("--hall", url)
        if got[:2] != (1, "The hall of fame at 127.0.0.1 cannot be reached; the recording is "
                          "kept: %s\n" % path):
            fail("zelmo --submit to nobody: %r" % (got[:2],))
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)
        got = submit("--hall", "http://127.0.0.1:%d" % silent.getsockname()[1])
        silent.close()
        if got[0] != 1 or "cannot be reached" not in got[1] or not 4.5 < got[2] < 6.5:
            fail("zelmo --submit to a hall that never answers: %r" % (got,))
        print("zelmo --submit: every answer in one line; a silent hall given up after %.1f s"
              % got[2])
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def sqlite_server(*extra):
    """A server over a SQLite file of its own; the server and its folder."""
    tmp = tempfile.mkdtemp(prefix="zelmo-hall-db-")
    if AS_ROOT:
        shutil.chown(tmp, "nobody")
    return Server(os.path.join(tmp, "hall.sqlite"), *extra), tmp


def wait_for(what, ready, seconds):
    return hall_processes.wait_for(what, ready, seconds, fail)


def connect_from(port, source, timeout=10):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    return s


def answer_of(s):
    """What the server sends until it closes the connection, and when it closed it (time since
    the call; None when it did not within the socket's timeout)."""
    start = time.monotonic()
    got = b""
    try:
        while True:
            data = s.recv(65536)
            if not data:
                return got, time.monotonic() - start
            got += data
    except socket.timeout:
        return got, None
    except ConnectionResetError:
        return got, time.monotonic() - start


def paced(port, head, body, every, size):
    """Sends the head a piece at a time, `size` bytes every `every` seconds, then the body the
    same way; what came back, the time from the connection's start to the server's close (or to
    the answer), and how much was sent."""
    s = connect_from(port, "127.0.0.1", timeout=every)
    start = time.monotonic()
    data = head + body
    sent = 0
    got = b""
    try:
        while sent < len(data):
            s.sendall(data[sent:sent + size])
            sent += size
            try:
                piece = s.recv(65536)
                if not piece:
                    return got, time.monotonic() - start, sent
                got += piece
            except socket.timeout:
                pass
        s.settimeout(30)
        rest, _ = answer_of(s)
        return got + rest, time.monotonic() - start, sent
    except OSError:
        return got, time.monotonic() - start, sent
    finally:
        s.close()


def status_of(answer):
    match = re.match(rb"HTTP/1\.[01] (\d{3}) ", answer)
    return int(match.group(1)) if match else None


# The server's deadlines and limits, as hall/http.h sets them.
HEAD_DEADLINE = 5.0
BODY_GRACE, BODY_RATE = 5.0, 16 * 1024
PER_ADDRESS = 128
MAX_BODY = 2 * 1024 * 1024


def largest(n, tail):
    """A stand-in recording of the largest size: a header, a line of spaces that the replay
    reads past, and what it finds at the end."""
    head = b"FAKE %d\n" % n
    end = b"\n" + tail
    return head + b" " * (MAX_BODY - len(head) - len(end)) + end


def case_limits():
    server, tmp = sqlite_server()
    try:
        port = server.port
        post = b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
        get_head = b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        recording = b"FAKE 40\nwon 1 2 N 700 LIM\n"
        # Each connection paced its own way at once: (what, head, body, seconds between pieces,
        # bytes a piece, answered or cut, the earliest and latest moment of the cut or answer).
        slow = [
            ("no byte at all", b"", b"", 0.5, 0, "cut", HEAD_DEADLINE, HEAD_DEADLINE + 5),
            ("a head of a byte every 0.25 s", get_head[:-2] + b"X-Slow: " + b"a" * 60 + b"\r\n\r\n",
             b"", 0.25, 1, "cut", HEAD_DEADLINE, HEAD_DEADLINE + 5),
            ("a head whole in 3 s", get_head, b"", 3.0 / len(get_head), 1, 200, 2.5, 10),
            ("a body at 500 bytes a second", post % 300000, b"x" * 300000, 0.2, 100, "cut",
             BODY_GRACE, BODY_GRACE + 6),
            ("a body well above the least rate", post % (64 * 16384 + len(recording)),
             recording + b" " * (64 * 16384), 0.1, 16384, 200, 0, 40),
        ]
        results = {}

        def run(case):
            what, head, body, every, size = case[:5]
            if size == 0:
                s = connect_from(port, "127.0.0.1", timeout=HEAD_DEADLINE + 10)
                start = time.monotonic()
                got, _ = answer_of(s)
                s.close()
                results[what] = (got, time.monotonic() - start, 0)
            else:
                results[what] = paced(port, head, body, every, size)

        threads = [threading.Thread(target=run, args=(c,)) for c in slow]
        for t in threads:
            t.start()
        # Declared lengths refused at once, with nothing of the body sent, and the largest body
        # taken: (the length header's value, the status).
        lengths = [(b"2147483648", 413), (b"3000000", 413), (b"%d" % (MAX_BODY + 1), 413),
                   (b"99999999999999999999", 413), (b"-1", 400), (b"abc", 400)]
        for value, expected in lengths:
            s = connect_from(port, "127.0.0.1")
            start = time.monotonic()
            s.sendall(b"POST /api/recordings HTTP/1.1\r\nHost: x\r\nContent-Length: " + value +
                      b"\r\n\r\n")
            got, closed = answer_of(s)
            s.close()
            took = time.monotonic() - start
            if status_of(got) != expected or closed is None or took > 1.0:
                fail("Content-Length %s: %r after %.2f s (%d at once expected)"
                     % (value.decode(), got[:80], took, expected))
            print("Content-Length %s: %d after %.1f ms, before any of the body"
                  % (value.decode(), expected, 1000 * took))
        status, answer, _, _ = post_bytes(port, largest(41, b"won 1 1 N 10 BIG\n"))
        if status != 200:
            fail("a recording of the largest size answered %d: %r" % (status, answer))

        # One address holds PER_ADDRESS connections, each answered once, so that the server has
        # taken every one of them before the next comes; that next is closed at once, while
        # another address is served.
        held = []
        for _ in range(PER_ADDRESS):
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10,
                                              source_address=("127.0.0.77", 0))
            conn.request("GET", "/")
            conn.getresponse().read()
            held.append(conn)
        extra = connect_from(port, "127.0.0.77", timeout=3)
        try:
            extra.sendall(get_head)
            got, closed = answer_of(extra)
        except OSError:
            got, closed = b"", 0
        extra.close()
        if got or closed is None:
            fail("connection %d from one address was answered %r" % (PER_ADDRESS + 1, got[:80]))
        if not answer_ok(port, "127.0.0.78"):
            fail("another address was not served beside a full one")
        held.pop().close()
        wait_for("a connection again from the full address once one closed",
                 lambda: answer_ok(port, "127.0.0.77"), 5)
        for s in held:
            s.close()
        print("one address held to %d connections, the next closed at once, another served"
              % PER_ADDRESS)

        for t in threads:
            t.join(timeout=60)
        for what, head, body, every, size, outcome, earliest, latest in slow:
            got, when, sent = results[what]
            status = status_of(got)
            if outcome == "cut":
                if got or not earliest - 0.5 <= when <= latest:
                    fail("%s: %r after %.1f s (cut after %.0f s expected)"
                         % (what, got[:80], when, earliest))
            elif status != outcome or sent < len(head + body) or when > latest:
                fail("%s: %r after %.1f s, %d bytes sent (%d expected)"
                     % (what, got[:80], when, sent, outcome))
            print("%s: %s after %.1f s, %d bytes sent (%.0f a second)"
                  % (what, "cut" if outcome == "cut" else status, when, sent, sent / when))

        # The log: a line for every request, with its fields; what a client sent written so
        # that it cannot make a line of its own or a field of its own.
        def request(method, target, body=b""):
            return (b"%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: %d\r\n"
                    b"\r\n%s" % (method, target, len(body), body))
        requests = [
            (request(b"GET", b"/?level=%22"), 200, r"GET /\?level=%22", r"-"),
            (request(b"GET", b'/x"y\\z'), 404, r"GET /x\\x22y\\x5cz", r"-"),
            (request(b"POST", b"/api/recordings", b"FAKE 42\nwon 1 3 Y 900 LOG\n"), 200,
             r"POST /api/recordings", r"entered 1 game"),
            (request(b"POST", b"/api/recordings", b"FAKE 43\ndiffers at 2.5 s: row 4\n"), 422,
             r"POST /api/recordings", r"differs: at 2\.5 s: row 4"),
            (request(b"POST", b"/api/recordings", b"FAKE 42\nwon 1 3 Y 900 LOG\n"), 409,
             r"POST /api/recordings", r"this game is in the hall of fame already, as entry \d+"),
            (post % 3000000, 413, r"POST /api/recordings",
             r"refused: a body of 3000000 bytes declared"),
        ]
        for data, status, target, verdict in requests:
            s = connect_from(port, "127.0.0.1")
            s.sendall(data)
            answer, _ = answer_of(s)
            s.close()
            if status_of(answer) != status:
                fail("%r answered %r" % (data[:40], answer[:80]))
            length = len(answer.split(b"\r\n\r\n", 1)[1])
            line = re.compile(r'^127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d '
                              r'\+0000\] "%s HTTP/1\.1" %d %d \d+\.\d "%s"$'
                              % (target, status, length, verdict))
            wait_for("the log's line of %r" % data[:40],
                     lambda: any(line.match(x.rstrip("\n")) for x in list(server.rest)), 10)
        cut = re.compile(r'^127\.0\.0\.1 - - \[[^]]+\] "-" - 0 \d+\.\d "cut: no whole request '
                         r'head within 5 s"$')
        if not any(cut.match(x.rstrip("\n")) for x in list(server.rest)):
            fail("no log line of the connection cut for its head")
        print("the log: one line a request, its fields as they should be")
        if server.stop() != 0:
            fail("the server did not end cleanly")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def post_bytes(port, body, source="127.0.0.1", timeout=60):
    """Sends a recording once; (status, answer, seconds, Retry-After)."""
    start = time.monotonic()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout,
                                      source_address=(source, 0))
    try:
        conn.request("POST", "/api/recordings", body=body,
                     headers={"Content-Type": "application/x-asciicast"})
        res = conn.getresponse()
        return res.status, res.read(), time.monotonic() - start, res.getheader("Retry-After")
    finally:
        conn.close()


def answer_ok(port, source):
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=3, source_address=(source, 0))
        conn.request("GET", "/")
        ok = conn.getresponse().status == 200
        conn.close()
        return ok
    except (OSError, http.client.HTTPException):
        return False


class Trickler:
    """`count` connections from the loopback addresses given, in turn, each sending a byte of
    an endless request head every second; one cut by the server is made again."""

    HEAD = b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 100000

    def __init__(self, port, count, sources):
        self.port, self.sources = port, sources
        self.selector = selectors.DefaultSelector()
        self.open = {}
        self.made = self.cut = 0
        self.stop = threading.Event()
        for i in range(count):
            self._connect(i)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _connect(self, i):
        s = socket.socket()
        s.setblocking(False)
        s.bind((self.sources[i % len(self.sources)], 0))
        s.connect_ex(("127.0.0.1", self.port))
        # Each connection's own second, so that the bytes are spread over it.
        self.open[s] = [i, time.monotonic() + random.random(), 0]
        self.selector.register(s, selectors.EVENT_READ)
        self.made += 1

    def _run(self):
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                s = key.fileobj
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    i = self.open.pop(s)[0]
                    self.selector.unregister(s)
                    s.close()
                    self.cut += 1
                    self._connect(i)
            now = time.monotonic()
            for s, state in list(self.open.items()):
                if state[1] <= now:
                    state[1] = now + 1.0
                    try:
                        s.send(self.HEAD[state[2]:state[2] + 1])
                        state[2] += 1
                    except OSError:
                        pass

    def close(self):
        self.stop.set()
        self.thread.join(timeout=30)
        for s in self.open:
            s.close()
        self.selector.close()


def measure_in_process(port, count, gap):
    """GET / from another process (so that the attackers' threads do not slow the measure):
    the seconds each took."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), SERVER, CLUSTER, "measure",
                          str(port), str(count), str(gap)], capture_output=True, text=True,
                         timeout=300)
    if out.returncode != 0:
        fail("the measuring client failed: " + out.stdout + out.stderr)
    return json.loads(out.stdout)


def case_measure():
    port, count, gap = int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
    times = []
    conn = None
    for _ in range(count):
        start = time.monotonic()
        # A new connection for each: its accept is part of what a client waits for.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("GET", "/")
        res = conn.getresponse()
        res.read()
        conn.close()
        if res.status != 200:
            print("GET / answered %d" % res.status)
            sys.exit(1)
        times.append(time.monotonic() - start)
        time.sleep(gap)
    print(json.dumps(times))
    sys.exit(0)


def case_attack():
    """The trickling connections hold a connection each, as long as the server lets them, and
    come back when they are cut; the largest recordings replay for 50 ms of a processor each and
    are refused, as an attacker's would be, so that the processors are taken by verifications
    while the pages are measured, and the database by none."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < 4096:
        if hard < 1200:
            fail("this case needs 1,200 open files at least; the hard limit is %d" % hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(4096, hard), hard))
    server, tmp = sqlite_server()
    try:
        port = server.port
        for n in range(40):
            if post(port, "FAKE %d\nwon 1 %d %s %d A%d\n" % (500 + n, n % 5, "YN"[n % 2],
                                                          100 + n, n))[0] != 200:
                fail("the hall was not filled")
        measure_in_process(port, 50, 0)
        before = server.rss_kb()
        quiet = measure_in_process(port, 300, 0.02)

        tricklers = Trickler(port, 1000, ["127.0.0.%d" % i for i in range(2, 251)])
        wait_for("1,000 trickling connections", lambda: len(tricklers.open) >= 1000, 30)
        lock = threading.Lock()
        answers = []
        stop = threading.Event()
        gate = threading.Barrier(50)

        def sender(i):
            gate.wait()
            n = 0
            while not stop.is_set():
                n += 1
                body = largest(100000 * (i + 1) + n, b"spin 50\ndiffers at its end\n")
                try:
                    status, _, seconds, after = post_bytes(port, body, "127.0.1.%d" % (i + 1))
                except (OSError, http.client.HTTPException) as e:
                    status, seconds, after = repr(e), 0, None
                with lock:
                    answers.append((status, seconds, after))
                if status == 503 and after is not None:
                    time.sleep(min(float(after), 0.5))

        senders = [threading.Thread(target=sender, args=(i,)) for i in range(50)]
        for t in senders:
            t.start()
        wait_for("the first largest recordings answered", lambda: len(answers) >= 50, 120)
        peak = server.rss_kb()
        logged = len(server.rest)
        attacked = measure_in_process(port, 300, 0.05)
        peak = max(peak, server.rss_kb())
        # The same requests as the server's log times them, from their first line to their last
        # byte sent: what of the wait is the server's own.
        inside = [float(m.group(1)) / 1000 for m in
                  (re.search(r'"GET / HTTP/1\.1" 200 \d+ ([\d.]+) ', x)
                   for x in list(server.rest)[logged:]) if m]
        stop.set()
        for t in senders:
            t.join(timeout=120)
        open_now, cut = len(tricklers.open), tricklers.cut
        tricklers.close()

        statuses = {a[0] for a in answers}
        if not statuses <= {422, 503} or 422 not in statuses:
            fail("the largest recordings were answered %s" % statuses)
        if any(a[0] == 503 and a[2] is None for a in answers):
            fail("a 503 without Retry-After")
        if cut < 1000:
            fail("only %d trickling connections were cut by the head's deadline" % cut)
        q99, a99 = percentile(quiet, 99), percentile(attacked, 99)
        replayed = [a[1] for a in answers if a[0] == 422]
        print("GET / p99 %.1f ms under the attack (median %.1f ms; in the server %.1f ms, median "
              "%.1f ms), %.1f ms without it (median %.1f ms)"
              % (1000 * a99, 1000 * percentile(attacked, 50), 1000 * percentile(inside, 99),
                 1000 * percentile(inside, 50), 1000 * q99, 1000 * percentile(quiet, 50)))
        print("the attack: %d trickling connections open, %d cut by the head's deadline and made "
              "again; %d largest recordings replayed and refused (median %.2f s each), %d told "
              "to come back later" % (open_now, cut, len(replayed), percentile(replayed, 50),
                                      len(answers) - len(replayed)))

        # The memory of the attack given back: within the bound of before, waited for.
        bound = MEMORY_BOUND_MB * 1024
        deadline = time.monotonic() + 30
        while server.rss_kb() - before > bound and time.monotonic() < deadline:
            time.sleep(0.2)
        after = server.rss_kb()
        print("memory: %d kB before, %d kB during the attack, %d kB after (%+d kB; %d MB at "
              "most)" % (before, peak, after, after - before, MEMORY_BOUND_MB))
        if after - before > bound:
            fail("the memory did not come back within %d MB of before" % MEMORY_BOUND_MB)
        if a99 > P99_BOUND:
            fail("GET / p99 %.0f ms under the attack (%.0f ms at most)"
                 % (1000 * a99, 1000 * P99_BOUND))
        if not answer_ok(port, "127.0.0.1"):
            fail("the server no longer answers")
        if server.stop() != 0:
            fail("the server did not end cleanly")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


# The bounds of the attack case (doc/hall.md): the p99 of GET / under the attack, and the
# server's resident memory after it over what it was before. A build with the sanitizers checks
# every allocation and copy, which makes it several times slower (its p99 with no attack says
# how much), and its allocator keeps freed memory for its own use: there the bounds are wider,
# and still far from the server of before, which answered no GET / within seconds.
# With the sanitizers on a machine of fewer than four processors (a CI machine may have two),
# the fifty senders' verifications take the processors from the pages' thread more than half
# the time: the bound grows as the processors shrink (measured on two: 467 ms).
SANITIZED = os.environ.get("ZELMO_SANITIZED", "OFF").upper() in ("ON", "1", "TRUE")
PROCESSORS = len(os.sched_getaffinity(0))
P99_BOUND = 0.5 * max(1.0, 4.0 / PROCESSORS) if SANITIZED else 0.1
MEMORY_BOUND_MB = 64 if SANITIZED else 16


CASES = {"load": case_load, "kill": case_kill, "restart": case_restart,
         "malformed": case_malformed, "stop": case_stop, "submit": case_submit,
         "real": case_real, "limits": case_limits, "attack": case_attack,
         "measure": case_measure}
CASES[CASE]()
print("PASS")
