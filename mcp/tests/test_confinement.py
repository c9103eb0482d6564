"""The server reads the meeting files of the library folder and nothing else, writes nothing,
and says nothing about what lies outside."""

from __future__ import annotations

import json
import os
import sys
import textwrap
import unittest
from pathlib import Path

from .support import (INTERVIEW, LINKED_FOLDER, LINKED_META, MARKER, PLANNING, REVIEW, SERVER,
                      LibraryTestCase, ServerProcess, current_meta)

BAD_IDS = ["..", "../x", "a/b", "", ".", "x\u0000y", "../outside/meeting", LINKED_FOLDER, LINKED_META,
           "Записи", "rooms.json", "/etc"]

MEETING_FILES = {"meta.json", "summary.json", "segments.json", "notes.md"}

# Runs the server with an audit hook that reports, on standard error, every file it opens,
# every folder it lists and every sign of writing, networking or starting a process.
AUDITED = textwrap.dedent("""
    import json, os, runpy, sys
    WATCHED = ("open", "os.scandir", "os.listdir", "os.rename", "os.remove", "os.rmdir", "os.mkdir",
               "os.truncate", "os.chmod", "os.link", "os.symlink", "os.utime", "shutil.", "socket.",
               "subprocess.", "os.system", "os.exec", "os.posix_spawn", "os.spawn", "os.fork", "os.startfile",
               "ctypes.", "urllib.Request")
    def hook(event, args):
        if event.startswith(WATCHED):
            detail = [a if isinstance(a, (str, int, type(None))) else repr(a) for a in args]
            os.write(2, ("AUDIT " + json.dumps([event, detail]) + "\\n").encode())
    server = sys.argv[1]
    sys.argv = sys.argv[1:]
    sys.addaudithook(hook)
    runpy.run_path(server, run_name="__main__")
""")


class ConfinementTest(LibraryTestCase):
    def test_ids_that_are_no_meeting_of_the_library_are_unknown(self):
        for tool in ("get_meeting", "get_transcript"):
            for meeting_id in BAD_IDS:
                with self.subTest(tool=tool, id=meeting_id):
                    result = self.server.call(tool, {"id": meeting_id}, meta=current_meta())
                    self.assertIs(result["isError"], True)

    def test_links_out_of_the_library_are_neither_listed_nor_found(self):
        listing = self.server.call("list_meetings", meta=current_meta())["structuredContent"]
        self.assertEqual(sorted(m["id"] for m in listing["meetings"]), sorted([PLANNING, REVIEW, INTERVIEW]))
        # Pieces of the text outside, as whole it would come back as the query itself.
        for query in ("7f3a", "OUTSIDE", "агента", "маркер"):
            found = self.server.call("search_meetings", {"query": query}, meta=current_meta())
            self.assertEqual(found["structuredContent"]["meetings"], [])

    def test_only_meeting_files_inside_the_library_are_opened_and_nothing_is_written(self):
        server = ServerProcess(self.root, [sys.executable, "-c", AUDITED, str(SERVER), str(self.root)])
        meta = current_meta()
        server.request("server/discover", meta=meta)
        server.call("list_meetings", {"limit": 200}, meta=meta)
        for query in ("бюджет", "протокол", "7f3a", "Ёлку"):
            server.call("search_meetings", {"query": query}, meta=meta)
        for meeting_id in [PLANNING, REVIEW, INTERVIEW] + BAD_IDS:
            server.call("get_meeting", {"id": meeting_id}, meta=meta)
            server.call("get_transcript", {"id": meeting_id}, meta=meta)
        self.assertEqual(server.finish(), 0)
        self.assertNotIn(MARKER.encode("utf-8"), server.output())

        events = [json.loads(line[len("AUDIT "):]) for line in server.stderr.decode("utf-8").splitlines()
                  if line.startswith("AUDIT ")]
        root = os.path.realpath(self.root)
        interpreter = tuple(os.path.realpath(p) + "/" for p in {sys.prefix, sys.base_prefix, sys.exec_prefix})
        opened = []
        for event, args in events:
            with self.subTest(event=event, args=args):
                if event in ("os.scandir", "os.listdir"):
                    self.assertEqual(os.path.realpath(args[0]), root)
                    continue
                self.assertEqual(event, "open")
                path, flags = args[0], args[2]
                if isinstance(path, int):
                    continue  # an already open descriptor, such as the standard streams
                real = os.path.realpath(path)
                self.assertEqual(flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND), 0)
                if real.startswith(interpreter) or real == os.path.realpath(SERVER):
                    continue  # the interpreter's own modules and the script
                self.assertTrue(real.startswith(root + "/"), real)
                relative = Path(real).relative_to(root)
                self.assertTrue(relative.parts == ("rooms.json",)
                                or (len(relative.parts) == 2 and relative.name in MEETING_FILES), relative)
                opened.append(str(relative))
        # The checks above saw real reading, not an empty run.
        self.assertIn(f"{PLANNING}/segments.json", opened)
        self.assertIn("rooms.json", opened)


if __name__ == "__main__":
    unittest.main()
