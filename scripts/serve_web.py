#!/usr/bin/python3
# Serves the browser's site (build/web/site, or the folder given) on 127.0.0.1 for playing it here.
#   serve_web.py [--port N] [FOLDER]
import argparse
import functools
import http.server
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly compiles while it downloads only when served with its own type.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream"})

    def end_headers(self):
        # A rebuilt site is always the one played.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.quiet:
            return
        super().log_message(format, *args)


def serve(folder, port, quiet=False, ready=None):
    handler = functools.partial(SiteHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.quiet = quiet
    if ready:
        ready(server)
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description="Serve the Klonvara site on 127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("folder", nargs="?", default=os.path.join(root, "build", "web", "site"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        sys.exit("serve_web: no site in %s (build it first: cmake --preset web && cmake --build --preset web)" % args.folder)
    print("Klonvara is at http://127.0.0.1:%d/ (Ctrl+C ends the server)" % args.port, flush=True)
    try:
        serve(args.folder, args.port)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
