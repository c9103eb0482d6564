"""An agent of the current protocol revision: no handshake, every request carries its version
and capabilities in `_meta`, and each is served on its own."""

from __future__ import annotations

import unittest

from .support import CURRENT, PLANNING, REVISIONS, TOOL_NAMES, LibraryTestCase, current_meta

SERVER_INFO = "io.modelcontextprotocol/serverInfo"


class CurrentRevisionTest(LibraryTestCase):
    def assertComplete(self, result):
        self.assertEqual(result["resultType"], "complete")
        self.assertEqual(result["_meta"][SERVER_INFO]["name"], "talvoren")

    def test_discover_names_every_revision_and_asks_for_a_private_cache(self):
        result = self.server.request("server/discover", meta=current_meta())["result"]
        self.assertComplete(result)
        self.assertEqual(result["supportedVersions"], REVISIONS)
        self.assertEqual(result["capabilities"], {"tools": {}})
        self.assertTrue(result["instructions"])
        self.assertIsInstance(result["ttlMs"], int)
        self.assertGreaterEqual(result["ttlMs"], 0)
        self.assertEqual(result["cacheScope"], "private")

    def test_tools_are_listed_and_called_without_a_handshake(self):
        listing = self.server.request("tools/list", meta=current_meta())["result"]
        self.assertComplete(listing)
        self.assertEqual([tool["name"] for tool in listing["tools"]], TOOL_NAMES)
        self.assertGreaterEqual(listing["ttlMs"], 0)
        self.assertEqual(listing["cacheScope"], "private")
        called = self.server.call("get_meeting", {"id": PLANNING}, meta=current_meta())
        self.assertComplete(called)
        self.assertEqual(called["structuredContent"]["title"], "Планёрка")

    def test_every_revision_the_server_speaks_is_served_statelessly(self):
        for version in REVISIONS:
            with self.subTest(version=version):
                meta = current_meta(**{"io.modelcontextprotocol/protocolVersion": version})
                result = self.server.call("list_meetings", {"limit": 1}, meta=meta)
                self.assertComplete(result)
                self.assertEqual(result["structuredContent"]["total"], 3)

    def test_requests_with_the_version_are_served_alike_before_and_after_a_handshake(self):
        before = self.server.request("tools/list", meta=current_meta())["result"]
        self.server.initialize("2024-11-05")
        after = self.server.request("tools/list", meta=current_meta())["result"]
        self.assertEqual(before, after)
        # The handshake's own requests stay plain results of their revision.
        self.assertNotIn("resultType", self.server.request("tools/list")["result"])

    def test_refusals(self):
        unknown = current_meta(**{"io.modelcontextprotocol/protocolVersion": "2099-01-01"})
        no_capabilities = current_meta()
        del no_capabilities["io.modelcontextprotocol/clientCapabilities"]
        rows = [
            ("an unknown version", "tools/list", unknown, -32022),
            ("an unknown version to discovery", "server/discover", unknown, -32022),
            ("no client capabilities", "tools/list", no_capabilities, -32602),
            ("a version that is not text", "tools/list",
             current_meta(**{"io.modelcontextprotocol/protocolVersion": 20260728}), -32602),
            ("neither a version nor a handshake", "tools/list", None, -32602),
            ("discovery without its version", "server/discover", None, -32602),
            ("ping outside the handshake", "ping", current_meta(), -32601),
            ("initialize in the current revision", "initialize", current_meta(), -32601),
            ("an unknown method", "resources/list", current_meta(), -32601),
        ]
        for name, method, meta, code in rows:
            with self.subTest(name):
                error = self.server.request(method, {} if meta is None else None, meta)["error"]
                self.assertEqual(error["code"], code)
                if code == -32022:
                    self.assertEqual(error["data"], {"supported": REVISIONS, "requested": "2099-01-01"})
                if meta is None:
                    for version in (CURRENT, "2025-11-25"):
                        self.assertIn(version, error["message"])


if __name__ == "__main__":
    unittest.main()
