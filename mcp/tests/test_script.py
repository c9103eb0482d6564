"""The script as agents start it: `uv run --script` needs nothing fetched, a wrong start says
why on standard error alone, and the end of the input ends the program."""

from __future__ import annotations

import ast
import re
import subprocess
import sys
import tempfile
import tomllib
import unittest
from pathlib import Path

from .support import BOUND, ENVIRONMENT, REPOSITORY, SERVER, ServerProcess, write_library

# What a program that only reads local files has no use for.
FORBIDDEN = {"socket", "ssl", "http", "urllib.request", "ftplib", "smtplib", "xmlrpc", "asyncio",
             "subprocess", "multiprocessing", "concurrent", "ctypes", "webbrowser", "shutil", "tempfile",
             "pty", "sqlite3"}


def script_header(text: str) -> dict:
    """The inline script metadata block, read the way script runners read it."""
    pattern = r"(?m)^# /// (?P<type>[a-zA-Z0-9-]+)$\s(?P<content>(^#(| .*)$\s)+)^# ///$"
    blocks = [m for m in re.finditer(pattern, text) if m.group("type") == "script"]
    assert len(blocks) == 1, "exactly one script block"
    content = "".join(line[2:] if line.startswith("# ") else line[1:]
                      for line in blocks[0].group("content").splitlines(keepends=True))
    return tomllib.loads(content)


class ScriptTest(unittest.TestCase):
    def setUp(self):
        self.text = SERVER.read_text(encoding="utf-8")

    def test_the_header_asks_for_python_3_11_and_no_packages(self):
        header = script_header(self.text)
        self.assertEqual(header["requires-python"], ">=3.11")
        self.assertEqual(header["dependencies"], [])

    def test_it_imports_only_the_standard_library_and_nothing_for_networks_or_processes(self):
        imported = set()
        for node in ast.walk(ast.parse(self.text)):
            if isinstance(node, ast.Import):
                imported.update(alias.name for alias in node.names)
            elif isinstance(node, ast.ImportFrom) and node.module:
                imported.add(node.module)
        self.assertTrue(imported)
        for name in imported:
            with self.subTest(module=name):
                self.assertIn(name.split(".")[0], sys.stdlib_module_names | {"__future__"})
                self.assertFalse(any(name == f or name.startswith(f + ".") for f in FORBIDDEN), name)

    def test_it_tells_agents_the_version_of_the_application(self):
        project = re.search(r"project\(Talvoren VERSION ([0-9.]+)", (REPOSITORY / "CMakeLists.txt").read_text())
        with tempfile.TemporaryDirectory() as base:
            server = ServerProcess(base)
            info = server.initialize()["result"]["serverInfo"]
            self.assertEqual(server.finish(), 0)
        self.assertEqual(info["version"], project.group(1))

    def test_a_wrong_start_exits_with_status_2_before_reading_input(self):
        with tempfile.TemporaryDirectory() as base:
            root = write_library(Path(base))
            a_file = root / "rooms.json"
            rows = [
                ("no argument", []),
                ("two arguments", [str(root), str(root)]),
                ("an empty argument", [""]),
                ("a file", [str(a_file)]),
                ("a folder that does not exist", [str(root / "nowhere")]),
            ]
            for what, arguments in rows:
                with self.subTest(what):
                    done = subprocess.run([sys.executable, str(SERVER), *arguments], env=ENVIRONMENT,
                                          input=b'{"jsonrpc":"2.0","id":1,"method":"ping"}\n',
                                          capture_output=True, timeout=BOUND)
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stdout, b"")
                    self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)

    def test_the_end_of_the_input_ends_the_program(self):
        with tempfile.TemporaryDirectory() as base:
            server = ServerProcess(write_library(Path(base)))
            server.initialize()
            self.assertEqual(server.request("ping")["result"], {})
            self.assertEqual(server.finish(), 0)
            self.assertEqual(server.stderr, b"")
            # Nothing but protocol messages went to standard output.
            self.assertEqual(len(server.written), 2)


if __name__ == "__main__":
    unittest.main()
