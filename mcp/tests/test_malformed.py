"""Whatever arrives on a line, the server answers it as the protocol says or not at all, and
goes on answering the next request."""

from __future__ import annotations

import json
import unittest

from .support import PLANNING, LibraryTestCase, current_meta

META = current_meta()


def line(value) -> bytes:
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


def call(tool: str, arguments, request_id=1) -> bytes:
    # A lone surrogate, which UTF-8 cannot hold, goes as its escape.
    return json.dumps({"jsonrpc": "2.0", "id": request_id, "method": "tools/call",
                       "params": {"name": tool, "arguments": arguments, "_meta": META}},
                      ensure_ascii=False).encode("utf-8", "backslashreplace")


def unknown(meeting_id: str) -> str:
    return (f"There is no meeting with the id {json.dumps(meeting_id, ensure_ascii=False)}; "
            "list_meetings and search_meetings give the ids of the meetings there are.")


SECONDS = "The argument 'from_seconds' must be a number of seconds, 0 or more."
# The fixture's meeting PLANNING ends at 31 s.
PAST_THE_END = ('The window from 40 seconds is past the end of the meeting "' + PLANNING
                + '", which lasts 00:31 (31 seconds); ask for an earlier from_seconds.')

# (what, the line, the error code or "tool error" (or "tool error" and its sentence) or None for
# no answer, the id answered)
ROWS = [
    ("not JSON", b"{oops", -32700, None),
    ("not UTF-8", b'{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":"\xff\xfe"}}', -32700, None),
    ("NaN, which JSON lacks", b'{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":NaN}}', -32700, None),
    ("nested past any reader's depth", b"[" * 200_000, -32700, None),
    ("an empty array", b"[]", -32600, None),
    ("a batch", line([{"jsonrpc": "2.0", "id": 1, "method": "ping"}, {"jsonrpc": "2.0", "id": 2, "method": "ping"}]),
     -32600, None),
    ("a bare string", b'"ping"', -32600, None),
    ("jsonrpc 1.0", line({"jsonrpc": "1.0", "id": 7, "method": "ping"}), -32600, 7),
    ("no jsonrpc", line({"id": "seven", "method": "ping"}), -32600, "seven"),
    ("no method", line({"jsonrpc": "2.0", "id": 8}), -32600, 8),
    ("a method that is no string", line({"jsonrpc": "2.0", "id": 9, "method": 42}), -32600, 9),
    ("id null", line({"jsonrpc": "2.0", "id": None, "method": "ping"}), -32600, None),
    ("a fractional id", line({"jsonrpc": "2.0", "id": 1.5, "method": "ping"}), -32600, None),
    ("a boolean id", line({"jsonrpc": "2.0", "id": True, "method": "ping"}), -32600, None),
    ("params as an array", line({"jsonrpc": "2.0", "id": 10, "method": "ping", "params": [1]}), -32602, 10),
    ("_meta that is no object", line({"jsonrpc": "2.0", "id": 11, "method": "tools/list", "params": {"_meta": 1}}),
     -32602, 11),
    ("an unknown method", line({"jsonrpc": "2.0", "id": 12, "method": "resources/read", "params": {"_meta": META}}),
     -32601, 12),
    ("an unknown notification", line({"jsonrpc": "2.0", "method": "notifications/whatever"}), None, None),
    ("a known notification", line({"jsonrpc": "2.0", "method": "notifications/cancelled",
                                   "params": {"requestId": 3}}), None, None),
    ("a response from the client", line({"jsonrpc": "2.0", "id": 5, "result": {}}), None, None),
    ("a blank line", b"   ", None, None),
    ("an unknown tool", line({"jsonrpc": "2.0", "id": 13, "method": "tools/call",
                              "params": {"name": "delete_meeting", "arguments": {}, "_meta": META}}), -32602, 13),
    ("no tool name", line({"jsonrpc": "2.0", "id": 14, "method": "tools/call", "params": {"_meta": META}}), -32602, 14),
    ("arguments that are no object", call("get_meeting", [PLANNING], 15), -32602, 15),
    ("a limit as text", call("list_meetings", {"limit": "5"}), "tool error", 1),
    ("a limit out of range", call("list_meetings", {"limit": 201}), "tool error", 1),
    ("a limit that is true", call("list_meetings", {"limit": True}), "tool error", 1),
    ("a fractional limit", call("list_meetings", {"limit": 2.5}), "tool error", 1),
    ("a date in another form", call("list_meetings", {"since": "12.03.2025"}), "tool error", 1),
    ("a date that does not exist", call("list_meetings", {"until": "2025-02-30"}), "tool error", 1),
    ("a query that is a number", call("search_meetings", {"query": 5}), "tool error", 1),
    ("a blank query", call("search_meetings", {"query": " \t "}), "tool error", 1),
    ("no query", call("search_meetings", {}), "tool error", 1),
    ("seconds as text", call("get_transcript", {"id": PLANNING, "from_seconds": "10"}), "tool error", 1),
    ("negative seconds", call("get_transcript", {"id": PLANNING, "from_seconds": -1}), ("tool error", SECONDS), 1),
    ("seconds past what a number holds", call("get_transcript", {"id": PLANNING, "from_seconds": 10 ** 400}),
     ("tool error", SECONDS), 1),
    ("a start past the end of the meeting", call("get_transcript", {"id": PLANNING, "from_seconds": 40}),
     ("tool error", PAST_THE_END), 1),
    ("an end before the start", call("get_transcript", {"id": PLANNING, "from_seconds": 20, "to_seconds": 10}),
     "tool error", 1),
    ("an id that is a number", call("get_meeting", {"id": 1}), "tool error", 1),
    ("no id", call("get_meeting", {}), "tool error", 1),
    ("an unknown argument", call("get_meeting", {"id": PLANNING, "delete": True}), "tool error", 1),
    ("an unknown meeting", call("get_meeting", {"id": "no such meeting"}), ("tool error", unknown("no such meeting")), 1),
    ("an id holding a lone surrogate", call("get_meeting", {"id": "\ud800"}), ("tool error", unknown("\ud800")), 1),
    ("a transcript of an id holding a lone surrogate", call("get_transcript", {"id": "план\udfff"}),
     ("tool error", unknown("план\udfff")), 1),
    ("a line over a mebibyte", b'{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":"' + b"a" * (2 << 20) + b'"}}',
     -32600, None),
]


class MalformedInputTest(LibraryTestCase):
    def test_each_line_gets_its_answer_and_the_next_request_is_still_served(self):
        for index, (what, data, expected, answered_id) in enumerate(ROWS):
            with self.subTest(what):
                self.server.send_raw(data + b"\n")
                after = {"jsonrpc": "2.0", "id": f"after-{index}", "method": "server/discover",
                         "params": {"_meta": META}}
                self.server.send(after)
                reply = self.server.receive()
                expected, said = expected if isinstance(expected, tuple) else (expected, None)
                if expected is not None:
                    self.assertEqual(reply.get("id"), answered_id, reply)
                    if expected == "tool error":
                        result = reply["result"]
                        self.assertIs(result["isError"], True)
                        self.assertEqual(len(result["content"]), 1)
                        sentence = result["content"][0]["text"]
                        self.assertTrue(sentence.endswith("."), sentence)
                        self.assertNotIn("Traceback", sentence)
                        if said is not None:
                            self.assertEqual(sentence, said)
                    else:
                        self.assertEqual(reply["error"]["code"], expected, reply)
                    reply = self.server.receive()
                self.assertEqual(reply.get("id"), f"after-{index}", reply)
                self.assertIn("supportedVersions", reply["result"])

    def test_text_comes_back_as_one_line_whatever_it_holds(self):
        # A lone surrogate, a line separator and a paragraph separator: JSON allows all three in
        # a string, and some readers would take two of them for the end of a line.
        self.server.send_raw(b'{"jsonrpc":"2.0","id":"\\ud800","method":"ping"}\n')
        self.assertEqual(self.server.receive(), {"jsonrpc": "2.0", "id": "\ud800", "result": {}})
        query = "x\u2028y\u2029z\x85"
        found = self.server.call("search_meetings", {"query": query}, meta=META)
        self.assertEqual(found["structuredContent"]["query"], query)
        for written in self.server.written:
            for separator in ("\u2028", "\u2029", "\x85"):
                self.assertNotIn(separator.encode("utf-8"), written)

    def test_input_that_ends_without_a_line_end_is_still_answered(self):
        self.server.send_raw(b'{"jsonrpc":"2.0","id":"last","method":"ping"}')
        self.server.process.stdin.close()
        self.assertEqual(self.server.receive()["id"], "last")


if __name__ == "__main__":
    unittest.main()
