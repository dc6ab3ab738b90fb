#!/usr/bin/env python3
"""The game's online service: a small HTTP server that the lobby logs in to, that lists the
players online, keeps their logins alive while they ping it, forgets them at logout and adds up
the usage metrics. Players and statistics live in one SQLite file.

Every page lives under the base path /zirur_idizezir/wexvandre and answers with a plain-text body
of white-space separated tokens, a status first:

  auth.php?serial_num=&login=&password=   "0 <address>" (the public address of the caller);
                                          1 wrong password, 2 bad login name, 3 bad identifier
  lobby.php?password=                     "<count> <address>..." of the players who pinged in the
                                          last ONLINE_SECONDS (at most MAX_LISTED); -2 refused
  ping.php?serial_num=&password=          0, or 1 when that installation is not logged in
  logout.php?pwd=&serial=                 0, or -2 refused
  metrics.php?serial_num=&password=&stringName=&stringValue=&set=
                                          0; the set REP, REG and REL replace the statistic,
                                          ADD adds to it
  stats.php?password=&stringName=         "0 <total>" over every installation (for tests and
                                          the service's owner)

A first login with a new name makes the account; its password is kept as a salted hash. No
password is ever written to the log: requests are logged by page alone.

Run: lobbyservice.py --db FILE [--address A] [--port P] [--password W] [--logout-password W]
     [--certificate PEM --key PEM] [--port-file FILE]
With port 0 the system chooses one; it is printed as "listening <port>" and written to the port
file when one is named.
"""

import argparse
import hashlib
import hmac
import http.server
import os
import re
import sqlite3
import ssl
import sys
import threading
import time
import urllib.parse

BASE_PATH = "/zirur_idizezir/wexvandre/"
ONLINE_SECONDS = 30
MAX_LISTED = 99
MAX_FIELD = 64
HASH_ROUNDS = 20000
SETS = ("REP", "ADD", "REG", "REL")
NAME_PATTERN = re.compile(r"^[^\x00-\x1f\x7f]{1,19}$")
SERIAL_PATTERN = re.compile(r"^[0-9A-Z]{1,63}$")
STAT_PATTERN = re.compile(r"^[A-Za-z_]{1,48}$")
VALUE_PATTERN = re.compile(r"^-?[0-9]{1,10}$")


class Store:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.db = sqlite3.connect(path, check_same_thread=False)
        self.db.executescript(
            """
            CREATE TABLE IF NOT EXISTS players (login TEXT PRIMARY KEY, salt BLOB, hash BLOB);
            CREATE TABLE IF NOT EXISTS sessions (serial TEXT PRIMARY KEY, login TEXT,
                                                 address TEXT, last_ping REAL);
            CREATE TABLE IF NOT EXISTS statistics (serial TEXT, name TEXT, value INTEGER,
                                                   PRIMARY KEY (serial, name));
            """
        )
        self.db.commit()

    def login(self, serial, login, password, address):
        with self.lock:
            row = self.db.execute("SELECT salt, hash FROM players WHERE login = ?",
                                  (login,)).fetchone()
            if row is None:
                salt = os.urandom(16)
                self.db.execute("INSERT INTO players VALUES (?, ?, ?)",
                                (login, salt, password_hash(salt, password)))
            elif not hmac.compare_digest(row[1], password_hash(row[0], password)):
                return False
            self.db.execute("INSERT OR REPLACE INTO sessions VALUES (?, ?, ?, ?)",
                            (serial, login, address, time.time()))
            self.db.commit()
            return True

    def online(self):
        with self.lock:
            rows = self.db.execute(
                "SELECT DISTINCT address FROM sessions WHERE last_ping > ? "
                "ORDER BY last_ping DESC LIMIT ?",
                (time.time() - ONLINE_SECONDS, MAX_LISTED)).fetchall()
        return [row[0] for row in rows]

    def ping(self, serial):
        with self.lock:
            cursor = self.db.execute("UPDATE sessions SET last_ping = ? WHERE serial = ?",
                                     (time.time(), serial))
            self.db.commit()
            return cursor.rowcount > 0

    def logout(self, serial):
        with self.lock:
            self.db.execute("DELETE FROM sessions WHERE serial = ?", (serial,))
            self.db.commit()

    def metric(self, serial, name, value, kind):
        with self.lock:
            if kind == "ADD":
                self.db.execute(
                    "INSERT INTO statistics VALUES (?, ?, ?) ON CONFLICT (serial, name) "
                    "DO UPDATE SET value = value + excluded.value", (serial, name, value))
            else:
                self.db.execute("INSERT OR REPLACE INTO statistics VALUES (?, ?, ?)",
                                (serial, name, value))
            self.db.commit()

    def total(self, name):
        with self.lock:
            row = self.db.execute("SELECT COALESCE(SUM(value), 0) FROM statistics "
                                  "WHERE name = ?", (name,)).fetchone()
        return row[0]


def password_hash(salt, password):
    return hashlib.pbkdf2_hmac("sha256", password.encode("latin-1", "replace"), salt,
                               HASH_ROUNDS)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "lobbyservice"
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        page = parts.path[len(BASE_PATH):] if parts.path.startswith(BASE_PATH) else None
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True,
                                      encoding="latin-1", max_num_fields=8)
        values = {key: items[0][:MAX_FIELD] for key, items in query.items()}
        answer = PAGES.get(page)
        if answer is None:
            self.reply(404, "not found")
            return
        self.reply(200, answer(self, values))

    def reply(self, status, body):
        data = (body + "\n").encode("ascii")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, form, *args):
        # The request line carries passwords: only the page is logged.
        sys.stderr.write("%s %s\n" % (self.client_address[0],
                                      urllib.parse.urlsplit(self.path).path))

    def service_password_ok(self, values, key="password"):
        expected = self.server.logout_password if key == "pwd" else self.server.password
        return hmac.compare_digest(values.get(key, "").encode("latin-1", "replace"),
                                   expected.encode("latin-1"))

    def auth(self, values):
        serial, login = values.get("serial_num", ""), values.get("login", "")
        if not SERIAL_PATTERN.match(serial):
            return "3"
        if not NAME_PATTERN.match(login):
            return "2"
        if not self.server.store.login(serial, login, values.get("password", ""),
                                       self.client_address[0]):
            return "1"
        return "0 " + self.client_address[0]

    def lobby(self, values):
        if not self.service_password_ok(values):
            return "-2"
        addresses = self.server.store.online()
        return " ".join([str(len(addresses))] + addresses)

    def ping(self, values):
        if not self.service_password_ok(values):
            return "-2"
        return "0" if self.server.store.ping(values.get("serial_num", "")) else "1"

    def logout(self, values):
        if not self.service_password_ok(values, "pwd"):
            return "-2"
        self.server.store.logout(values.get("serial", ""))
        return "0"

    def metrics(self, values):
        serial, name = values.get("serial_num", ""), values.get("stringName", "")
        value, kind = values.get("stringValue", ""), values.get("set", "")
        if not self.service_password_ok(values):
            return "-2"
        if (not SERIAL_PATTERN.match(serial) or not STAT_PATTERN.match(name)
                or not VALUE_PATTERN.match(value) or kind not in SETS):
            return "-3"
        self.server.store.metric(serial, name, int(value), kind)
        return "0"

    def stats(self, values):
        if not self.service_password_ok(values):
            return "-2"
        return "0 %d" % self.server.store.total(values.get("stringName", ""))


PAGES = {
    "auth.php": Handler.auth,
    "lobby.php": Handler.lobby,
    "ping.php": Handler.ping,
    "logout.php": Handler.logout,
    "metrics.php": Handler.metrics,
    "stats.php": Handler.stats,
}


def main():
    parser = argparse.ArgumentParser(description="The game's online service.")
    parser.add_argument("--db", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--password", default="vandre")
    parser.add_argument("--logout-password", default="vandre")
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    parser.add_argument("--port-file")
    options = parser.parse_args()

    server = http.server.ThreadingHTTPServer((options.address, options.port), Handler)
    server.daemon_threads = True
    server.store = Store(options.db)
    server.password = options.password
    server.logout_password = options.logout_password
    if options.certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.certificate, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    if options.port_file:
        with open(options.port_file + ".new", "w") as f:
            f.write("%d\n" % port)
        os.replace(options.port_file + ".new", options.port_file)
    print("listening %d" % port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
