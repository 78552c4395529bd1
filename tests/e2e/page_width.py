#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How wide a page of the ranking site lays out in a browser of a given width, for headless
Chromium's --dump-dom: serves on a free port of 127.0.0.1 a page that frames the site's page
at that width and writes what it measures into its own DOM ("viewport=390 scroll=390
right=374 widest=TD.name"): the framed page's viewport, its scrollWidth, and the right edge of
its widest element. Every other path is passed on to the site, without the headers that forbid
framing (the site's pages need no script, so framing them changes nothing of their layout). The frame is tall enough for the page never to
need a scroll bar of its own, which would narrow it as no phone's does.

Usage: page_width.py SITE PORTFILE   (SITE: http://127.0.0.1:PORT; the port goes to PORTFILE)
"""
import html
import http.server
import sys
import urllib.error
import urllib.parse
import urllib.request

SITE = sys.argv[1]

FRAME = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body {{ margin: 0; }}
iframe {{ border: 0; width: {width}px; height: 8000px; }}</style></head>
<body><iframe id="page" src="{path}"></iframe><pre id="width">pending</pre>
<script>
document.getElementById("page").addEventListener("load", () => {{
  const d = document.getElementById("page").contentDocument;
  let right = 0, widest = "";
  for (const e of d.querySelectorAll("body *")) {{
    const r = e.getBoundingClientRect();
    if (r.right > right) {{ right = r.right; widest = e.tagName + "." + e.className; }}
  }}
  document.getElementById("width").textContent = "viewport=" + d.documentElement.clientWidth +
    " scroll=" + d.documentElement.scrollWidth + " right=" + Math.ceil(right) +
    " widest=" + widest;
}});
</script></body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__width":
            query = urllib.parse.parse_qs(url.query)
            body = FRAME.format(width=int(query["width"][0]),
                                path=html.escape(query["path"][0])).encode()
            self.answer(200, "text/html; charset=utf-8", body)
            return
        try:
            with urllib.request.urlopen(SITE + self.path, timeout=20) as r:
                self.answer(r.status, r.headers.get("Content-Type", ""), r.read())
        except urllib.error.HTTPError as e:
            self.answer(e.code, e.headers.get("Content-Type", ""), e.read())

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2], "w", encoding="ascii") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
