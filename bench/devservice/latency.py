"""Measures request latency against a running stand-in service: p50 and p95 per query shape."""
import http.client
import json
import statistics
import sys
import time
import urllib.parse

ROUNDS = 40
WARMUP = 3

base = urllib.parse.urlparse(sys.argv[1])
conn = http.client.HTTPConnection(base.hostname, base.port, timeout=60)


def call(method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = token
    conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
    reply = conn.getresponse()
    data = reply.read()
    if reply.status != 200:
        raise SystemExit(f"{method} {path} gave {reply.status}: {data[:200]!r}")
    return json.loads(data)


def measure(method, path, body=None, token=None):
    for _ in range(WARMUP):
        call(method, path, body, token)
    times, last = [], None
    for _ in range(ROUNDS):
        started = time.perf_counter()
        last = call(method, path, body, token)
        times.append((time.perf_counter() - started) * 1000)
    times.sort()
    p95 = times[min(len(times) - 1, round(0.95 * (len(times) - 1)))]
    return statistics.median(times), p95, last


token = call("POST", "/api/login", {"username": "root", "password": "bench"})["access_token"]


def search(text, **options):
    body = {"search_content": text, "mode": "wildcard", "case_sensitive": False, "search_by": "name",
            "sort_by": "modified", "sort_asc": False, "content_plugin": [""], "kind": 0, "start": 0, "end": 99}
    body.update(options)
    return body


shapes = [
    ("substring 'mar', by modified", search("mar")),
    ("substring 'mar', by name", search("mar", sort_by="name", sort_asc=True)),
    ("regex '^cor.*_1[0-9]*\\.txt$'", search("^cor.*_1[0-9]*\\.txt$", mode="regex")),
    ("path filter 'lum' + 'ex'", search("ex", path="lum")),
    ("two terms 'mar<and>pdf'", search("mar<and>pdf")),
    ("full path 'nor<and>.md'", search("nor<and>.md", search_by="full_path")),
]

ver_p50, ver_p95, _ = measure("GET", "/api/ver")
print(f"{'query (window 0..99)':40} {'p50 ms':>8} {'p95 ms':>8} {'x ver':>8} {'matches':>9}")
print(f"{'ver':40} {ver_p50:8.2f} {ver_p95:8.2f} {1:8.1f} {'':>9}")
goal_p50 = None
for label, body in shapes:
    p50, p95, last = measure("POST", "/api/search", body, token)
    if goal_p50 is None:
        goal_p50 = p50
    print(f"{label:40} {p50:8.2f} {p95:8.2f} {p50 / ver_p50:8.1f} {last['total']:9d}")
print(f"goal: substring p50 <= 60 ms: {'met' if goal_p50 <= 60 else 'NOT met'} ({goal_p50:.1f} ms)")
