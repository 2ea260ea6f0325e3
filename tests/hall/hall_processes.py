"""What the hall's process tests and its benchmark share: the line by which a zelmo-hall says
where it serves, what it says after, and the private nginx in front of several halls, as
doc/hall.md configures it (less TLS)."""

import re
import threading
import time

SERVING = re.compile(r"serving .* on http://127\.0\.0\.1:(\d+)/")


def served_port(process):
    """Reads the program's first lines until it says where it serves: its port (None when it
    never does), and the lines read."""
    said = []
    while len(said) < 20:
        line = process.stdout.readline()
        if not line:
            break
        said.append(line)
        match = SERVING.search(line)
        if match:
            return int(match.group(1)), said
    return None, said


def wait_for(what, ready, seconds, fail):
    """Polls ready() until it gives something true, for `seconds` at most, and returns that;
    past the deadline, fail() says what did not come."""
    deadline = time.monotonic() + seconds
    while True:
        value = ready()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("%s: not within %d s" % (what, seconds))
        time.sleep(0.05)


def drain(process, into=None):
    """Reads what the program says from now on, so that its pipe never fills, and keeps it in
    the list `into` where there is one."""
    def run():
        for line in process.stdout:
            if into is not None:
                into.append(line)
    threading.Thread(target=run, daemon=True).start()


# The proxy in front of the halls: the hall's limits at the edge (a recording of 2 MB at most,
# bodies and headers that come within 5 s), bodies read whole before a hall is asked, the
# upstream connections kept a little shorter than the hall keeps them, and a POST never sent
# again to another hall by nginx itself.
NGINX_CONF = """
daemon off;
worker_processes {workers};
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections {connections}; }}
http {{
    access_log off;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;

    upstream zelmo_hall {{
{servers}
    }}
    server {{
        listen 127.0.0.1:{port};
        client_max_body_size 2m;
        client_body_buffer_size 2m;
        client_body_timeout 5s;
        client_header_timeout 5s;
        keepalive_timeout 5s;
        location / {{
            proxy_pass http://zelmo_hall;
            proxy_set_header Host $host;
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
            proxy_connect_timeout 2s;
            proxy_send_timeout 10s;
            proxy_read_timeout 60s;
            proxy_next_upstream error timeout;
        }}
    }}
}}
"""


def nginx_conf(folder, port, hall_ports, workers=2, connections=512):
    """nginx's configuration, in and for the folder, listening on the port, before the halls."""
    servers = "\n".join("        server 127.0.0.1:%d;" % p for p in hall_ports)
    return NGINX_CONF.format(dir=folder, port=port, servers=servers, workers=workers,
                             connections=connections)
