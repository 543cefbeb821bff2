#!/usr/bin/python3
"""The OAuth 2.0 authorization server of the sign-in tests, over HTTPS.

  GET  /authorize   approves at once (no page): a 302 to the loopback
                    redirect_uri with a code and the state. The client id
                    chooses a misbehaviour: "deny" answers
                    error=access_denied, "otherstate" a state of its own.
  POST /token       authorization_code (client id, redirect_uri and the
                    PKCE S256 verifier checked) and refresh_token grants;
                    refresh tokens are rotated (the old one dies), access
                    tokens live --lifetime seconds. Errors as RFC 6749 5.2.
  GET  /admin/...   for the tests: issue?user=U (a refresh token of U),
                    revoke?user=U (every refresh token of U dies),
                    expire?user=U (every access token of U runs out).

Every token it issues is written to the state file (JSON, replaced
atomically) for the SMTP servers, which accept only those. Requests are
logged as "<method> <path> <grant_type>" (never a token). Runs until killed.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import threading
import time
import urllib.parse

CLIENT = "talvenor-test-client"
CLIENTS = {CLIENT, "deny", "otherstate"}


class State:
    def __init__(self, path, lifetime):
        self.path = path
        self.lifetime = lifetime
        self.lock = threading.Lock()
        self.codes = {}     # code -> dict(client, redirect, challenge, user)
        self.refresh = {}   # token -> dict(user, client, alive)
        self.access = {}    # token -> dict(user, expires)
        self.save()

    def save(self):
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as out:
            json.dump({"access": self.access}, out)
        os.replace(tmp, self.path)

    def issue(self, user, client):
        access = "at-" + secrets.token_urlsafe(24)
        refresh = "rt-" + secrets.token_urlsafe(24)
        self.access[access] = {"user": user, "expires": time.time() + self.lifetime}
        self.refresh[refresh] = {"user": user, "client": client, "alive": True}
        self.save()
        return {"access_token": access, "token_type": "Bearer", "expires_in": self.lifetime,
                "refresh_token": refresh, "scope": "test"}


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


class Handler(http.server.BaseHTTPRequestHandler):
    state = None
    log_path = None

    def log_message(self, *args):
        pass

    def record(self, what):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(what + "\n")

    def answer(self, status, body=None, headers=()):
        data = json.dumps(body).encode() if body is not None else b""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        self.record("GET " + url.path)
        with self.state.lock:
            if url.path == "/authorize":
                return self.authorize(query)
            if url.path.startswith("/admin/"):
                return self.admin(url.path[7:], query.get("user", ""))
        self.answer(404, {"error": "not_found"})

    def authorize(self, q):
        redirect = q.get("redirect_uri", "")
        if (q.get("client_id") not in CLIENTS or q.get("response_type") != "code"
                or not redirect.startswith("http://127.0.0.1:") or q.get("code_challenge_method") != "S256"
                or len(q.get("code_challenge", "")) != 43 or not q.get("state") or not q.get("login_hint")):
            return self.answer(400, {"error": "invalid_request"})
        if q["client_id"] == "deny":
            params = {"error": "access_denied", "state": q["state"]}
        else:
            code = secrets.token_urlsafe(16)
            self.state.codes[code] = {"client": q["client_id"], "redirect": redirect,
                                      "challenge": q["code_challenge"], "user": q["login_hint"]}
            state = "forged-" + secrets.token_urlsafe(8) if q["client_id"] == "otherstate" else q["state"]
            params = {"code": code, "state": state}
        self.answer(302, None, [("Location", redirect + "?" + urllib.parse.urlencode(params))])

    def admin(self, what, user):
        if what == "issue":
            return self.answer(200, self.state.issue(user, CLIENT))
        for token, entry in list(self.state.refresh.items()):
            if what == "revoke" and entry["user"] == user:
                entry["alive"] = False
        for token, entry in list(self.state.access.items()):
            if what in ("expire", "revoke") and entry["user"] == user:
                entry["expires"] = 0
        self.state.save()
        self.answer(200, {"done": what})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        grant = form.get("grant_type", "")
        self.record("POST " + self.path + " " + grant)
        if self.path != "/token" or self.headers.get_content_type() != "application/x-www-form-urlencoded":
            return self.answer(400, {"error": "invalid_request"})
        with self.state.lock:
            if grant == "authorization_code":
                return self.code_grant(form)
            if grant == "refresh_token":
                return self.refresh_grant(form)
        self.answer(400, {"error": "unsupported_grant_type"})

    def code_grant(self, form):
        entry = self.state.codes.pop(form.get("code", ""), None)
        if (entry is None or entry["client"] != form.get("client_id") or entry["redirect"] != form.get("redirect_uri")
                or s256(form.get("code_verifier", "")) != entry["challenge"]):
            return self.answer(400, {"error": "invalid_grant", "error_description": "code or verifier wrong"})
        self.answer(200, self.state.issue(entry["user"], entry["client"]))

    def refresh_grant(self, form):
        entry = self.state.refresh.get(form.get("refresh_token", ""))
        if entry is None or not entry["alive"] or entry["client"] != form.get("client_id"):
            return self.answer(400, {"error": "invalid_grant", "error_description": "token revoked or unknown"})
        entry["alive"] = False  # rotated
        self.answer(200, self.state.issue(entry["user"], entry["client"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8443)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=int, default=3600)
    args = parser.parse_args()
    Handler.state = State(args.state, args.lifetime)
    Handler.log_path = args.log
    server = http.server.ThreadingHTTPServer((args.address, args.port), Handler)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on {}:{}".format(args.address, args.port), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
