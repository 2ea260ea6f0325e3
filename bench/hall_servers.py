#!/usr/bin/env python3
"""The hall's throughput on one, two and four servers, as doc/benchmarks.md gives it.

  bench/hall_servers.py BUILD [--each K] [--clients C] [--rounds R] [--recordings N]

BUILD is a release build (cmake -DCMAKE_BUILD_TYPE=Release -DZELMO_SANITIZE=OFF) with zelmo,
zelmo-hall and tests/hall/zelmo_hall_recordings built. The run makes N real won recordings with
the game's recorder, measures what the game's verifier takes for one of them (the processor
time of `zelmo --verify FILE` less that of verifying its header alone, the mean over all N),
then puts S
zelmo-hall servers (1, 2, 4) behind nginx, on a PostgreSQL primary whose COMMIT waits for its
streaming standby (tests/hall/pg-cluster, as in the failover tests), each server on K
processors of its own (taskset; --verifying K), and has C clients send every recording R
times, each round to a database of its own so that every one is entered (200). nginx, both
PostgreSQL servers and the clients share the processors that no server has. It prints, for each
S: submissions a second, that as a fraction of S x K / verify time (what the servers' processors
could verify if verifying were all they did), the median and p99 of a submission as the clients
saw it, and the servers' processor time per submission (all of it: HTTP, verifying, libpq); and
the p99 of one client sending alone, one submission at a time.

Everything runs on loopback ports, in temporary directories, and is stopped at the end.
"""

import argparse
import http.client
import multiprocessing
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLUSTER = os.path.join(HERE, "..", "tests", "hall", "pg-cluster")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "hall"))
import hall_processes  # noqa: E402
AS_ROOT = os.geteuid() == 0
UNPRIVILEGED = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
                if AS_ROOT else [])
STARTED = []
CLUSTERS = []


def pinned(cpus):
    return ["taskset", "-c", ",".join(map(str, cpus))] if cpus else []


def cpu_time(args):
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    return usage.ru_utime + usage.ru_stime


def verify_ms(zelmo, files, folder):
    """The processor time of replaying a recording: `zelmo --verify` of each, less that of the
    same program verifying the recording's header alone (the start, the file, the answer), one
    after the other so that both see the machine alike; the mean."""
    header = os.path.join(folder, "header.cast")
    with open(files[0]) as f, open(header, "w") as h:
        h.write(f.readline())
    spent = []
    for f in files:
        spent.append(cpu_time([zelmo, "--verify", f]) - cpu_time([zelmo, "--verify", header]))
    return 1000 * statistics.mean(spent)


def processor_seconds(pid):
    """The processor time of a process so far (its user and system time)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Cluster:
    def __init__(self, cpus, *command):
        self.dir = tempfile.mkdtemp(prefix="zelmo-bench-pg-")
        os.rmdir(self.dir)
        CLUSTERS.append(self)
        action, *more = command
        subprocess.run(pinned(cpus) + [CLUSTER, action, self.dir] + more, check=True, timeout=120)
        with open(os.path.join(self.dir, "port")) as f:
            self.port = int(f.read())

    def sql(self, statement):
        subprocess.run(["psql", "postgresql://hall@127.0.0.1:%d/hall" % self.port, "-qtAX", "-c",
                        statement], check=True, timeout=60)

    def stop(self):
        subprocess.run([CLUSTER, "stop", self.dir], timeout=120)


def hall(program, db, cpus, each, clients):
    args = pinned(cpus) + [program, "--db", db, "--listen", "127.0.0.1:0", "--verifying",
                           str(each), "--waiting", str(4 * clients)]
    if AS_ROOT:
        args += ["--user", "nobody"]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    STARTED.append(p)
    port, said = hall_processes.served_port(p)
    if port is None:
        sys.exit("the hall did not start: " + "".join(said))
    hall_processes.drain(p)
    return p, port


def nginx(ports, cpus):
    d = tempfile.mkdtemp(prefix="zelmo-bench-nginx-")
    if AS_ROOT:
        shutil.chown(d, "nobody", "nogroup")
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    with open(os.path.join(d, "nginx.conf"), "w") as f:
        f.write(hall_processes.nginx_conf(d, port, ports, workers=max(1, min(4, len(cpus) // 2)),
                                          connections=1024))
    p = subprocess.Popen(pinned(cpus) + UNPRIVILEGED +
                         ["nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"])
    STARTED.append(p)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            if get(port, "/api/hall?level=0") == 200:
                return p, port, d
        except OSError:
            pass
        time.sleep(0.05)
    sys.exit("nginx did not answer")


def get(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("GET", path)
        res = conn.getresponse()
        res.read()
        return res.status
    finally:
        conn.close()


def post(port, body):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request("POST", "/api/recordings", body=body,
                     headers={"Content-Type": "application/x-asciicast"})
        res = conn.getresponse()
        res.read()
        return res.status
    finally:
        conn.close()


def client_process(port, bodies, threads, ready, go, results):
    """One process of clients: `threads` threads sending its share; (status, seconds) each, and
    when the last was answered."""
    lock = threading.Lock()
    work = list(bodies)
    done = []
    ready.put(True)

    def worker():
        while True:
            with lock:
                if not work:
                    return
                body = work.pop()
            start = time.monotonic()
            status = post(port, body)
            with lock:
                done.append((status, time.monotonic() - start))

    go.wait()
    ts = [threading.Thread(target=worker) for _ in range(threads)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    results.put((done, time.time()))


def send_all(port, bodies, clients, processes):
    ready = multiprocessing.Queue()
    go = multiprocessing.Event()
    results = multiprocessing.Queue()
    share = [bodies[i::processes] for i in range(processes)]
    threads = [clients // processes + (1 if i < clients % processes else 0)
               for i in range(processes)]
    procs = [multiprocessing.Process(target=client_process,
                                     args=(port, share[i], threads[i], ready, go, results))
             for i in range(processes)]
    for p in procs:
        p.start()
    for _ in procs:
        ready.get(timeout=60)
    start = time.time()
    go.set()
    answers, ends = [], []
    for _ in procs:
        done, end = results.get(timeout=600)
        answers += done
        ends.append(end)
    for p in procs:
        p.join()
    return answers, max(ends) - start


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--each", type=int, default=1, help="processors of each server")
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--recordings", type=int, default=400)
    parser.add_argument("--processes", type=int, default=4, help="client processes")
    a = parser.parse_args()
    zelmo = os.path.join(a.build, "zelmo")
    program = os.path.join(a.build, "zelmo-hall")
    made = tempfile.mkdtemp(prefix="zelmo-bench-rec-")
    try:
        subprocess.run([os.path.join(a.build, "tests", "hall", "zelmo_hall_recordings"), made,
                        str(a.recordings)], check=True, timeout=600)
        files = [os.path.join(made, "won-%d.cast" % n) for n in range(a.recordings)]
        bodies = []
        for f in files:
            with open(f, "rb") as r:
                bodies.append(r.read())
        verify = verify_ms(zelmo, files, made)

        cpus = sorted(os.sched_getaffinity(0))
        if len(cpus) >= 4 * a.each + 3:
            servers_cpus = [cpus[i * a.each:(i + 1) * a.each] for i in range(4)]
            rest = cpus[4 * a.each:]
        else:
            print("only %d processors: the servers are not given processors of their own"
                  % len(cpus))
            servers_cpus, rest = [[], [], [], []], []
        os.sched_setaffinity(0, rest or cpus)
        primary = Cluster(rest, "start")
        standby = Cluster(rest, "standby", primary.dir)
        hosts = "127.0.0.1:%d,127.0.0.1:%d" % (primary.port, standby.port)
        print("%d processors; verifying one recording: %.2f ms (mean of %d, processor time); "
              "each server on %d processor(s), %d clients, %d x %d submissions"
              % (len(cpus), verify, len(files), a.each, a.clients, a.rounds, len(bodies)))
        print("%-8s %14s %10s %10s %10s %16s" % ("servers", "submissions/s", "fraction", "median",
                                                 "p99", "hall's processor"))
        run = 0
        for servers in (1, 2, 4):
            latencies, elapsed, statuses, spent = [], 0.0, set(), 0.0
            for _ in range(a.rounds):
                run += 1
                primary.sql("CREATE DATABASE bench%d" % run)
                db = "postgresql://hall@%s/bench%d?target_session_attrs=read-write" % (hosts, run)
                halls = [hall(program, db, servers_cpus[i], a.each, a.clients)
                         for i in range(servers)]
                proxy, port, d = nginx([p for _, p in halls], rest)
                before = sum(processor_seconds(p.pid) for p, _ in halls)
                answers, seconds = send_all(port, bodies, a.clients, a.processes)
                spent += sum(processor_seconds(p.pid) for p, _ in halls) - before
                elapsed += seconds
                latencies += [s for _, s in answers]
                statuses |= {st for st, _ in answers}
                proxy.send_signal(signal.SIGQUIT)
                proxy.wait(timeout=30)
                shutil.rmtree(d, ignore_errors=True)
                for p, _ in halls:
                    p.send_signal(signal.SIGTERM)
                    p.wait(timeout=30)
            if statuses != {200}:
                sys.exit("answers other than 200: %s" % statuses)
            rate = len(latencies) / elapsed
            ideal = servers * a.each / (verify / 1000)
            print("%-8d %14.0f %10.2f %8.1f ms %7.1f ms %11.2f ms/sub"
                  % (servers, rate, rate / ideal, 1000 * statistics.median(latencies),
                     1000 * percentile(latencies, 99), 1000 * spent / len(latencies)))
        run += 1
        primary.sql("CREATE DATABASE bench%d" % run)
        one = hall(program, "postgresql://hall@%s/bench%d" % (hosts, run), servers_cpus[0], a.each,
                   a.clients)
        proxy, port, d = nginx([one[1]], rest)
        alone = []
        for body in bodies:
            start = time.monotonic()
            if post(port, body) != 200:
                sys.exit("a submission alone was not entered")
            alone.append(time.monotonic() - start)
        print("one client alone, one server: median %.1f ms, p99 %.1f ms"
              % (1000 * statistics.median(alone), 1000 * percentile(alone, 99)))
        proxy.send_signal(signal.SIGQUIT)
        proxy.wait(timeout=30)
        shutil.rmtree(d, ignore_errors=True)
    finally:
        for p in STARTED:
            if p.poll() is None:
                p.kill()
                p.wait()
        for c in CLUSTERS:
            c.stop()
        shutil.rmtree(made, ignore_errors=True)


if __name__ == "__main__":
    main()
