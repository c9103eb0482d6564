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
                      LibraryTestCase, ServerProcess, current_meta, meta, write_json)

BAD_IDS = ["..", "../x", "a/b", "", ".", "x\u0000y", "../outside/meeting", LINKED_FOLDER, LINKED_META,
           "Записи", "rooms.json", "/etc"]

MEETING_FILES = {"meta.json", "summary.json", "segments.json", "notes.md"}

# Runs a server script with an audit hook that reports, on standard error, every file it opens,
# every folder it lists, every module it imports and every sign of writing, networking or
# starting a process. The script's module is loaded first and its main() called after a
# "serving" line, so that what loading does and what calls do can be told apart. Before the
# hook it reports the interpreter's module search path: the folders the interpreter itself
# lists and reads while it imports.
AUDITED = textwrap.dedent("""
    import json, os, runpy, sys
    WATCHED = ("open", "os.scandir", "os.listdir", "os.rename", "os.remove", "os.rmdir", "os.mkdir",
               "os.truncate", "os.chmod", "os.link", "os.symlink", "os.utime", "shutil.", "socket.",
               "subprocess.", "os.system", "os.exec", "os.posix_spawn", "os.spawn", "os.fork", "os.startfile",
               "ctypes.", "urllib.Request", "import")
    def say(event, detail):
        os.write(2, ("AUDIT " + json.dumps([event, detail]) + "\\n").encode())
    def hook(event, args):
        if event == "import":
            say(event, [args[0]])
        elif event.startswith(WATCHED):
            say(event, [a if isinstance(a, (str, int, type(None))) else repr(a) for a in args])
    script = sys.argv[1]
    sys.argv = sys.argv[1:]
    say("path", sys.path)
    sys.addaudithook(hook)
    module = runpy.run_path(script, run_name="talvoren_mcp")
    say("serving", [])
    sys.exit(module["main"](sys.argv))
""")


def audited(script, root) -> ServerProcess:
    """The script started as a bare interpreter starts it on a fresh machine: nothing imported
    by site, no user folder on the module path, no byte code written."""
    return ServerProcess(root, [sys.executable, "-I", "-S", "-B", "-c", AUDITED, str(script), str(root)])


def audit_events(stderr: bytes) -> list:
    return [json.loads(line[len("AUDIT "):]) for line in stderr.decode("utf-8").splitlines()
            if line.startswith("AUDIT ")]


def breaches(events, root, script) -> tuple[list, list]:
    """The events that break confinement, and the library files that were opened. Allowed are:
    listing the library folder; opening the script, a meeting file or rooms.json inside the
    library, for reading only; and the interpreter listing and reading its own module folders
    while it imports, which it may do only before calls are served."""
    root = os.path.realpath(root)
    script = os.path.realpath(script)
    interpreter = ()
    serving = False
    found, opened = [], []

    def own(real: str) -> bool:
        return any(real == folder or real.startswith(folder + "/") for folder in interpreter)

    for event, args in events:
        if event == "path":
            interpreter = tuple(os.path.realpath(folder) for folder in args if folder)
            continue
        if event == "serving":
            serving = True
            continue
        if event == "import":
            if serving:
                found.append((event, args))
            continue
        if event in ("os.scandir", "os.listdir"):
            real = os.path.realpath(args[0] if args[0] is not None else ".")
            if real != root and not own(real):
                found.append((event, args))
            continue
        if event != "open":
            found.append((event, args))
            continue
        path, flags = args[0], args[2]
        if isinstance(path, int):
            continue  # an already open descriptor, such as the standard streams
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND):
            found.append((event, args))
            continue
        real = os.path.realpath(path)
        if real == script or own(real):
            continue
        relative = Path(real).relative_to(root) if real.startswith(root + "/") else None
        if relative is None or not (relative.parts == ("rooms.json",)
                                    or (len(relative.parts) == 2 and relative.name in MEETING_FILES)):
            found.append((event, args))
            continue
        opened.append(str(relative))
    return found, opened


# Scripts that overstep, each in one way, and one that does not: the check above must tell them
# apart, or its silence about the server proves nothing. (what it does, its main(), breaks out)
ROGUES = [
    ("reads a meeting file and lists the library",
     "os.listdir(root); open(os.path.join(root, PLANNING, 'meta.json'), 'rb').close()", False),
    ("lists the folder that holds the library", "os.listdir(os.path.dirname(root))", True),
    ("lists a meeting folder", "os.listdir(os.path.join(root, PLANNING))", True),
    ("lists the interpreter's installation folder", "os.listdir(sys.prefix)", True),
    ("opens a file beside the library", "open(os.path.join(os.path.dirname(root), 'secret.txt'), 'rb').close()", True),
    ("opens the interpreter's program", "open(sys.executable, 'rb').close()", True),
    ("opens a file of the library that is no meeting file", "open(os.path.join(root, 'glossary.txt'), 'rb').close()", True),
    ("writes into a meeting folder", "open(os.path.join(root, PLANNING, 'notes.md'), 'ab').close()", True),
    ("imports a module while serving", "import csv", True),
]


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
        # A call link on a host of non-Latin letters, which takes the codecs of host names.
        write_json(self.root / "Созвон 02.03.2025 10-00" / "meta.json",
                   meta("/x/Созвон 02.03.2025 10-00.m4a", link="https://встреча.рф/комната/7"))
        server = audited(SERVER, self.root)
        header = current_meta()
        server.request("server/discover", meta=header)
        server.call("list_meetings", {"limit": 200}, meta=header)
        for query in ("бюджет", "протокол", "7f3a", "Ёлку"):
            server.call("search_meetings", {"query": query}, meta=header)
        for meeting_id in [PLANNING, REVIEW, INTERVIEW] + BAD_IDS:
            server.call("get_meeting", {"id": meeting_id}, meta=header)
            server.call("get_transcript", {"id": meeting_id}, meta=header)
        self.assertEqual(server.finish(), 0, server.stderr)
        self.assertNotIn(MARKER.encode("utf-8"), server.output())

        events = audit_events(server.stderr)
        found, opened = breaches(events, self.root, SERVER)
        self.assertEqual(found, [])
        # The checks above saw real reading, not an empty run.
        self.assertIn(["serving", []], events)
        self.assertIn(f"{PLANNING}/segments.json", opened)
        self.assertIn("rooms.json", opened)

    def test_the_check_catches_every_way_of_overstepping(self):
        folder = self.base / "rogues"
        folder.mkdir()
        for number, (what, action, breaks_out) in enumerate(ROGUES):
            with self.subTest(what):
                script = folder / f"rogue{number}.py"
                script.write_text(textwrap.dedent(f"""
                    import os, sys
                    PLANNING = {PLANNING!r}
                    def main(argv):
                        root = argv[1]
                        {action}
                        return 0
                """), encoding="utf-8")
                rogue = audited(script, self.root)
                rogue.finish()
                found, opened = breaches(audit_events(rogue.stderr), self.root, script)
                self.assertEqual(bool(found), breaks_out, (found, rogue.stderr))
                if not breaks_out:
                    self.assertEqual(opened, [f"{PLANNING}/meta.json"])


if __name__ == "__main__":
    unittest.main()
