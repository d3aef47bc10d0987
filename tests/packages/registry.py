"""A registry of npm packages on 127.0.0.1 that serves the tarballs the packages target made,
so that npm installs them as it installs from the npm registry: the main package, and the
optional platform packages that it names, each chosen by its os and cpu. Nothing else is
there, so nothing else can be fetched."""

import base64
import hashlib
import http.server
import json
import tarfile
import threading
import urllib.parse


def manifest_of(tarball):
    with tarfile.open(tarball) as tar:
        return json.load(tar.extractfile("package/package.json"))


class Registry:
    def __init__(self, tarballs):
        self.packages = {}
        self.files = {}
        for path in tarballs:
            manifest = manifest_of(path)
            with open(path, "rb") as f:
                data = f.read()
            file_name = "%s-%s.tgz" % (manifest["name"], manifest["version"])
            self.files[file_name] = data
            self.packages[manifest["name"]] = (manifest, file_name, data)
        registry = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                name = urllib.parse.unquote(self.path.lstrip("/"))
                if name.startswith("-/"):
                    body = registry.files.get(name[2:])
                    kind = "application/octet-stream"
                else:
                    body = registry.packument(name)
                    kind = "application/json"
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def packument(self, name):
        entry = self.packages.get(name)
        if entry is None:
            return None
        manifest, file_name, data = entry
        version = dict(manifest, dist={
            "tarball": self.url + "-/" + file_name,
            "integrity": "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode(),
            "shasum": hashlib.sha1(data).hexdigest()})
        return json.dumps({"name": name, "dist-tags": {"latest": manifest["version"]},
                           "versions": {manifest["version"]: version}}).encode()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
