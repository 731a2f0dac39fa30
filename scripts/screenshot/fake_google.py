#!/usr/bin/env python3
"""A stand-in for the Google web translation service, for the README screenshot only.

Serves GET /translate_a/single on 127.0.0.1 (port given, 0 = any) and answers each
<p id="N">TEXT</p> paragraph of the request with the prepared Korean of translations.json;
text it has no translation for is sent back unchanged and named on stderr. Prints the base
URL on its first output line, then serves until killed.
"""
import html
import json
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlparse

HERE = Path(__file__).resolve().parent


def norm(text):
    return re.sub(r"\s+", " ", html.unescape(text)).strip()


TRANSLATIONS = {norm(k): v for k, v in json.loads((HERE / "translations.json").read_text("utf-8")).items()}


def translate_one(text):
    key = norm(text)
    if key in TRANSLATIONS:
        return TRANSLATIONS[key]
    for english, korean in TRANSLATIONS.items():
        if english.startswith(key) or key.startswith(english):
            return korean
    print(f"fake_google: no translation for {key!r}", file=sys.stderr, flush=True)
    return text


def translate(query):
    if "<p" not in query:
        return translate_one(query)
    return re.sub(r'(<p id="\d+">)(.*?)(</p>)', lambda m: m.group(1) + translate_one(m.group(2)) + m.group(3),
                  query, flags=re.S)


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urlparse(self.path)
        if url.path != "/translate_a/single":
            self.send_error(404)
            return
        params = parse_qs(url.query)
        query = params.get("q", [""])[0]
        source = params.get("sl", ["en"])[0]
        body = json.dumps([[[translate(query), query, None, None, 10]], None, source], ensure_ascii=False)
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(f"http://127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
