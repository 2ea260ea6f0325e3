#!/usr/bin/env python3
"""The hall on a PostgreSQL primary and its synchronous standby, behind nginx: nothing that was
answered 200 is lost when the primary goes, and nothing is entered twice.

  failover_test.py HALL RECORDINGS N PG_CLUSTER CASE

HALL is zelmo-hall, the real one, with the game's verifier; RECORDINGS a directory of N real won
recordings (zelmo_hall_recordings DIR N: won-0.cast to won-(N-1).cast), each a game of its own;
PG_CLUSTER the script that makes the private clusters. Each case makes a primary and a standby
of it (pg_basebackup -R, the primary's COMMIT waiting for the standby) on loopback ports in
temporary directories, and stops everything it started when it ends, however it ends.

  kill        50 clients send every recording through nginx to two halls on both servers'
              addresses; the primary is killed with SIGKILL in the middle and the standby
              promoted: 503 with Retry-After meanwhile, then 200 again, the halls never
              restarted; every recording answered 200, before and after, is in the promoted
              server once; one answered 409 was sent before, unanswered, and the 409 names its
              own entry
  switchover  the same, the primary set read-only (to hand over to the standby) in place of
              killed: the halls leave it for the promoted standby by themselves, and nothing is
              on the old primary that the new one lacks
  unconfirmed a COMMIT whose wait for the standby was cancelled is answered 503, never 200:
              sent again once the standby is back, it is 409 naming its entry; and when the
              primary goes before the standby has it, the promoted standby enters it when sent
              again
"""

import atexit
import hashlib
import http.client
import json
import os
import re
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

HALL, RECORDINGS, COUNT, CLUSTER, CASE = sys.argv[1], sys.argv[2], int(sys.argv[3]), *sys.argv[4:6]
AS_ROOT = os.geteuid() == 0
# As root, what the test runs itself runs as nobody, like the clusters.
UNPRIVILEGED = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
                if AS_ROOT else [])
CLIENTS = 50
# What a player takes between two games at least: the clients send at most CLIENTS / THINK a
# second, so that a fast build has recordings still to send when the primary goes.
THINK = 0.2
# Every process, cluster and folder that the case started or made, ended and removed when the
# case ends however it ends (SIGTERM and SIGINT included).
PROCESSES = []
CLUSTERS = []
FOLDERS = []


@atexit.register
def end_everything():
    for process in PROCESSES:
        if process.poll() is None:
            process.kill()
            process.wait()
    for cluster in CLUSTERS:
        cluster.stop()
    for folder in FOLDERS:
        shutil.rmtree(folder, ignore_errors=True)


for stopping in (signal.SIGTERM, signal.SIGINT):
    signal.signal(stopping, lambda number, frame: sys.exit("stopped by signal %d" % number))


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, ready, seconds):
    return hall_processes.wait_for(what, ready, seconds, fail)


def sha256(body):
    return hashlib.sha256(body).hexdigest()


class Cluster:
    """One PostgreSQL server of the case, by tests/hall/pg-cluster."""

    def __init__(self, *command):
        self.dir = tempfile.mkdtemp(prefix="zelmo-hall-pg-")
        os.rmdir(self.dir)
        CLUSTERS.append(self)
        self.command(*command)
        with open(os.path.join(self.dir, "port")) as f:
            self.port = int(f.read())
        self.address = "postgresql://hall@127.0.0.1:%d/hall" % self.port

    def command(self, action, *more):
        subprocess.run([CLUSTER, action, self.dir] + list(more), check=True, timeout=120)

    def sql(self, statement):
        out = subprocess.run(["psql", self.address, "-tAX", "-c", statement], check=True,
                             capture_output=True, text=True, timeout=60)
        return out.stdout.strip()

    def stop(self):
        if os.path.isdir(self.dir):
            subprocess.run([CLUSTER, "stop", self.dir], timeout=120)


def start(args):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               env=env)
    PROCESSES.append(process)
    return process


class Hall:
    """A zelmo-hall on the list of both servers' addresses, the read-write one taken."""

    def __init__(self, primary, standby):
        db = "postgresql://hall@127.0.0.1:%d,127.0.0.1:%d/hall?target_session_attrs=read-write" % (
            primary.port, standby.port)
        # Room for every client to wait for a verification: a 503 here is the database's.
        args = [HALL, "--db", db, "--listen", "127.0.0.1:0", "--waiting", str(2 * CLIENTS)]
        if AS_ROOT:
            args += ["--user", "nobody"]
        self.process = start(args)
        self.port, said = hall_processes.served_port(self.process)
        if self.port is None:
            fail("the hall did not start: " + "".join(said))
        self.said = []
        hall_processes.drain(self.process, self.said)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                fail("a hall did not stop on SIGTERM")
        return self.process.returncode


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Nginx:
    def __init__(self, halls):
        self.dir = tempfile.mkdtemp(prefix="zelmo-hall-nginx-")
        FOLDERS.append(self.dir)
        if AS_ROOT:
            shutil.chown(self.dir, "nobody", "nogroup")
        self.port = free_port()
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(hall_processes.nginx_conf(self.dir, self.port, [h.port for h in halls]))
        self.process = start(UNPRIVILEGED + ["nginx", "-p", self.dir, "-c", conf, "-e",
                                             os.path.join(self.dir, "error.log")])

        def answers():
            if self.process.poll() is not None:
                fail("nginx ended: " + self.process.stdout.read() + self.log())
            try:
                return get(self.port, "/api/hall?level=0")[0] == 200
            except OSError:
                return False
        wait_for("nginx answering for the halls", answers, 30)

    def log(self):
        try:
            with open(os.path.join(self.dir, "error.log")) as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                fail("nginx did not stop on SIGQUIT")
        shutil.rmtree(self.dir, ignore_errors=True)


def get(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("GET", path)
        res = conn.getresponse()
        return res.status, res.read()
    finally:
        conn.close()


def post(port, body, timeout=60):
    """One try: (status, answer, Retry-After)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("POST", "/api/recordings", body=body,
                     headers={"Content-Type": "application/x-asciicast"})
        res = conn.getresponse()
        data = res.read()
        try:
            answer = json.loads(data)
        except ValueError:
            answer = data[:200]
        return res.status, answer, res.getheader("Retry-After")
    finally:
        conn.close()


def recordings():
    bodies = []
    for n in range(COUNT):
        with open(os.path.join(RECORDINGS, "won-%d.cast" % n), "rb") as f:
            bodies.append(f.read())
    return bodies


class Clients:
    """CLIENTS threads that send every recording, each until it is answered 200 or 409, and
    THINK seconds between one and the next: a 503 is sent again after its Retry-After (a fifth
    of a second at most here, so that the end of the gap is seen to that). Every try is kept:
    (body, sent, answered, status, answer). `entered` is set at the `enough`th 200."""

    def __init__(self, port, bodies, enough):
        self.port = port
        self.work = list(reversed(bodies))
        self.lock = threading.Lock()
        self.tries = []
        self.errors = []
        self.enough = enough
        self.entered = threading.Event()
        # Daemons: a case that fails ends without waiting for them.
        self.threads = [threading.Thread(target=self.client, daemon=True) for _ in range(CLIENTS)]
        for t in self.threads:
            t.start()

    def client(self):
        while True:
            with self.lock:
                if not self.work:
                    return
                body = self.work.pop()
            deadline = time.monotonic() + 150
            while time.monotonic() < deadline:
                sent = time.monotonic()
                try:
                    status, answer, after = post(self.port, body)
                except (OSError, http.client.HTTPException) as e:
                    with self.lock:
                        self.errors.append(repr(e))
                    return
                with self.lock:
                    self.tries.append((body, sent, time.monotonic(), status, answer))
                    if sum(1 for t in self.tries if t[3] == 200) >= self.enough:
                        self.entered.set()
                if status != 503:
                    time.sleep(THINK)
                    break
                if after is None:
                    with self.lock:
                        self.errors.append("503 without Retry-After")
                    return
                time.sleep(min(float(after), 0.2))
            else:
                with self.lock:
                    self.errors.append("a recording not taken within 150 s")
                return

    def refused(self):
        """Fails at once on an answer that is none of 200, 409 and 503."""
        with self.lock:
            odd = [(t[3], t[4]) for t in self.tries if t[3] not in (200, 409, 503)]
        if odd:
            fail("answers other than 200, 409 and 503: %s" % odd[:5])
        return False

    def count(self, status, since=0.0):
        with self.lock:
            return sum(1 for t in self.tries if t[3] == status and t[1] >= since)

    def first(self, status, sent=0.0, answered=0.0):
        """When the first try sent after `sent` and answered after `answered` was answered
        `status`."""
        with self.lock:
            times = [t[2] for t in self.tries
                     if t[3] == status and t[1] >= sent and t[2] > answered]
        return min(times) if times else None

    def join(self):
        for t in self.threads:
            t.join(timeout=200)
        if any(t.is_alive() for t in self.threads):
            fail("clients still sending after 200 s")
        if self.errors:
            fail("clients failed: %s" % self.errors[:5])


def stored(cluster):
    """The recordings that the server holds, by hash: (id, entries)."""
    rows = cluster.sql("SELECT r.hash, r.id, (SELECT count(*) FROM entries e "
                       "WHERE e.recording = r.id) FROM recordings r")
    held = {}
    for line in rows.splitlines():
        digest, number, entries = line.split("|")
        held[digest] = (int(number), int(entries))
    return held


def check_kept(cluster, bodies, tries):
    """Every recording sent is in the server once, with its game, and each 409 was a try again
    of one sent before and left unanswered, naming its own entry."""
    held = stored(cluster)
    sent = {sha256(b) for b in bodies}
    if set(held) != sent:
        fail("the promoted server holds %d recordings of the %d sent, %d not sent"
             % (len(sent & set(held)), len(sent), len(set(held) - sent)))
    if any(entries != 1 for _, entries in held.values()):
        fail("a recording is held with other than one entry")
    if cluster.sql("SELECT count(*) = count(DISTINCT game_key) FROM entries") != "t":
        fail("a game is entered twice")
    statuses = {t[3] for t in tries}
    if not statuses <= {200, 409, 503}:
        fail("answers other than 200, 409 and 503: %s"
             % [(t[3], t[4]) for t in tries if t[3] not in (200, 409, 503)][:5])
    entered = {}
    earlier = {}
    for body, _, _, status, answer in sorted(tries, key=lambda t: t[1]):
        digest = sha256(body)
        if status == 200:
            if digest in entered:
                fail("a recording was answered 200 twice")
            entered[digest] = True
        if status == 409:
            if earlier.get(digest) != 503:
                fail("a recording never sent before was answered 409: %r" % answer)
            if answer.get("recording") != held[digest][0]:
                fail("a 409 names recording %r, not the one sent (%d)"
                     % (answer.get("recording"), held[digest][0]))
        earlier[digest] = status
    return held


def failover(fault, promote_when=None):
    """Sends every recording through nginx to two halls while fault() takes the primary away
    and the standby is promoted; checks what was kept; returns the figures."""
    bodies = recordings()
    primary = Cluster("start")
    standby = Cluster("standby", primary.dir)
    halls = [Hall(primary, standby), Hall(primary, standby)]
    nginx = Nginx(halls)
    clients = Clients(nginx.port, bodies, len(bodies) * 2 // 5)
    if not clients.entered.wait(timeout=120):
        fail("%d entered before the fault: not within 120 s" % clients.enough)
    clients.refused()
    entered_before = clients.count(200)
    if primary.sql("SELECT sync_state FROM pg_stat_replication") != "sync":
        fail("the primary's commits do not wait for the standby")
    down = time.monotonic()
    fault(primary)
    noticed = wait_for("a 503 from the halls after the fault",
                       lambda: clients.refused() or clients.first(503, sent=down), 60)
    if promote_when:
        wait_for("the standby holding all that the primary has",
                 lambda: promote_when(primary, standby), 60)
    promoting = time.monotonic()
    standby.command("promote")
    promoted = time.monotonic()
    if standby.sql("SELECT pg_is_in_recovery()") != "f":
        fail("the standby was not promoted")
    back = wait_for("a 200 after the promotion",
                    lambda: clients.refused() or clients.first(200, answered=promoting), 60)
    clients.join()
    if clients.count(200, since=promoted) == 0:
        fail("nothing entered after the promotion")
    # From the halls' first 503 to the first entry after the promotion, they said 503 to every
    # try; nothing else.
    between = {t[3] for t in clients.tries if t[1] > noticed and t[2] < back}
    if not between <= {503}:
        fail("between the fault and the first entry after it the answers were %s" % between)
    held = check_kept(standby, bodies, clients.tries)
    for hall in halls:
        if hall.process.poll() is not None:
            fail("a hall ended: " + "".join(hall.said))
    if any(level in nginx.log() for level in ("[emerg]", "[alert]", "[crit]")):
        fail("nginx said: " + nginx.log())
    nginx.stop()
    for hall in halls:
        if hall.stop() != 0:
            fail("a hall did not end cleanly")
    unavailable = sum(1 for t in clients.tries if t[3] == 503)
    again = sum(1 for t in clients.tries if t[3] == 409)
    figures = {
        "recordings": len(bodies), "before": entered_before, "unavailable": unavailable,
        "again": again, "noticed": noticed - down, "waited": promoting - noticed,
        "promoted": back - promoting, "gap": back - down,
    }
    return figures, primary, standby, held


def report(what, f):
    print("%s: %d recordings from %d clients through nginx to two halls, %d entered before; "
          "%d tries answered 503 meanwhile, %d answered 409 as entered by a try left unanswered"
          % (what, f["recordings"], CLIENTS, f["before"], f["unavailable"], f["again"]))
    print("no service for %.2f s: the halls said 503 %.2f s after the fault, the promotion began "
          "%.2f s later, and the first entry came %.2f s after that"
          % (f["gap"], f["noticed"], f["waited"], f["promoted"]))


def case_kill():
    def kill(primary):
        primary.command("kill")
    figures, _, _, _ = failover(kill)
    report("primary killed", figures)


def case_switchover():
    def read_only(primary):
        primary.sql("ALTER SYSTEM SET default_transaction_read_only = on")
        primary.sql("SELECT pg_reload_conf()")

    def caught_up(primary, standby):
        # What the primary has written, by then read-only, the standby has replayed.
        wrote = primary.sql("SELECT pg_current_wal_lsn()")
        return standby.sql("SELECT pg_last_wal_replay_lsn() >= '%s'" % wrote) == "t"

    figures, primary, _, held = failover(read_only, caught_up)
    old = stored(primary)
    if not set(old) <= set(held):
        fail("the old primary holds %d recordings that the new one lacks"
             % len(set(old) - set(held)))
    report("switched over", figures)


def case_unconfirmed():
    bodies = recordings()
    primary = Cluster("start")
    standby = Cluster("standby", primary.dir)
    hall = Hall(primary, standby)

    def waiting_commit(body):
        """Sends the recording while the standby is down, and cancels the COMMIT's wait for it:
        the hall's answer."""
        result = {}
        sender = threading.Thread(target=lambda: result.update(answer=post(hall.port, body)),
                                  daemon=True)
        sender.start()
        pid = wait_for("the hall's COMMIT waiting for the standby", lambda: primary.sql(
            "SELECT pid FROM pg_stat_activity WHERE application_name = 'zelmo-hall' AND "
            "wait_event = 'SyncRep'"), 60)
        primary.sql("SELECT pg_cancel_backend(%s)" % pid.splitlines()[0])
        sender.join(timeout=60)
        if "answer" not in result:
            fail("the hall did not answer once the wait was cancelled")
        return result["answer"]

    first, second = bodies[0], bodies[1]
    if post(hall.port, bodies[2])[0] != 200:
        fail("a recording was not entered with the standby up")
    standby.command("halt")
    status, answer, after = waiting_commit(first)
    if status != 503 or after is None:
        fail("a commit kept on the primary alone was answered %d %r" % (status, answer))
    if sha256(first) not in stored(primary):
        fail("the cancelled commit is not on the primary")
    # The standby back, it has what the primary kept: the same recording again is that entry.
    standby.command("resume")
    wait_for("the standby synchronous again", lambda: primary.sql(
        "SELECT sync_state FROM pg_stat_replication") == "sync", 60)
    status, answer, _ = post(hall.port, first)
    if status != 409 or answer.get("recording") != stored(primary)[sha256(first)][0]:
        fail("sent again, the recording kept was answered %d %r" % (status, answer))
    if sha256(first) not in stored(standby):
        fail("the standby does not have what the primary kept")

    # Kept on the primary alone, and the primary lost before the standby had it: the promoted
    # standby lacks it, and sent again it is entered there. Had it been answered 200, it would
    # be lost.
    standby.command("halt")
    status, answer, _ = waiting_commit(second)
    if status != 503:
        fail("a commit kept on the primary alone was answered %d %r" % (status, answer))
    primary.command("kill")
    standby.command("resume")
    standby.command("promote")
    if sha256(second) in stored(standby):
        fail("the promoted standby has the recording after all: the case shows nothing")
    status, answer = 503, None
    deadline = time.monotonic() + 60
    while status == 503 and time.monotonic() < deadline:
        status, answer, _ = post(hall.port, second)
        if status == 503:
            time.sleep(0.2)
    if status != 200:
        fail("sent again to the promoted standby, the recording was answered %d %r"
             % (status, answer))
    check_kept(standby, bodies[:3], [])
    if hall.stop() != 0:
        fail("the hall did not end cleanly")
    print("a COMMIT's wait for the standby cancelled: 503, then 409 naming its entry once the "
          "standby had it, or 200 on the promoted standby that never had it")


CASES = {"kill": case_kill, "switchover": case_switchover, "unconfirmed": case_unconfirmed}
CASES[CASE]()
print("PASS")
