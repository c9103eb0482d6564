"""What the agent server's tests share: a small meeting library written into a temporary
folder, and the server started on pipes as an agent starts it."""

from __future__ import annotations

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

MCP = Path(__file__).resolve().parents[1]
SERVER = MCP / "server.py"
REPOSITORY = MCP.parent

CURRENT = "2026-07-28"
REVISIONS = ["2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"]
TOOL_NAMES = ["list_meetings", "search_meetings", "get_meeting", "get_transcript"]

# Only against a hang: nothing here should take more than a fraction of it.
BOUND = 10.0

# Text that lies outside the library and must never reach an agent.
MARKER = "OUTSIDE-7f3a-не-для-агента"

# Meetings of the fixture library.
PLANNING = "Созвон 12.03.2025 14-05-33"
REVIEW = "Call 2025-03-20 09-30-00"
INTERVIEW = "interview"
LINKED_FOLDER = "linked-folder"
LINKED_META = "linked-meta"

# A fixed zone without summer time, so dates read the same on every machine.
ENVIRONMENT = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "MSK-3", "LANG": "C.UTF-8",
               "PYTHONDONTWRITEBYTECODE": "1"}


def current_meta(**extra) -> dict:
    meta = {"io.modelcontextprotocol/protocolVersion": CURRENT,
            "io.modelcontextprotocol/clientCapabilities": {},
            "io.modelcontextprotocol/clientInfo": {"name": "tests", "version": "1"}}
    meta.update(extra)
    return meta


def write_json(path: Path, value) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(value, ensure_ascii=False, indent=2), encoding="utf-8")


def meta(source: str, added: str = "2025-03-01T10:00:00Z", **members) -> dict:
    return {"source": source, "addedAt": added, **members}


def segment(start: float, end: float, text: str, speaker=None, words=True) -> dict:
    item = {"start": start, "end": end, "text": text}
    if speaker is not None:
        item["speaker"] = speaker
    if words:
        step = (end - start) / max(1, len(text.split()))
        item["words"] = [{"word": w, "start": round(start + i * step, 3), "end": round(start + (i + 1) * step, 3)}
                         for i, w in enumerate(text.split())]
    return item


def review_segments() -> list:
    """A meeting of a little over an hour: forty phrases, two speakers taking turns every two
    phrases, the last ones past the first hour."""
    items = []
    for i in range(40):
        start = i * 95.0
        items.append(segment(start, start + 90.0, f"Фраза номер {i} о ходе проекта и сроках сдачи.",
                             "SPEAKER_00" if (i // 2) % 2 == 0 else "SPEAKER_01"))
    return items


def write_library(base: Path) -> Path:
    """The fixture: two processed meetings, one not yet processed, a meeting folder that is a
    link out of the library, a meeting whose meta.json is a link out, and files beside them
    that the server has no business reading."""
    root = base / "library"
    outside = base / "outside"
    root.mkdir()
    outside.mkdir()
    (base / "secret.txt").write_text(MARKER, encoding="utf-8")

    planning = root / PLANNING
    write_json(planning / "meta.json", meta(
        f"/home/u/Записи/{PLANNING}.m4a", "2025-03-12T11:40:00Z",
        link="https://telemost.yandex.ru/j/12345678", app="Chrome",
        names={"SPEAKER_00": "Анна Петрова"}, doneTasks=["Разослать протокол"]))
    write_json(planning / "summary.json", {
        "title": "Планирование квартала",
        "speakers": [{"label": "SPEAKER_01", "name": "Борис", "evidence": "назвался"}],
        "short": ["Обсудили план на квартал."],
        "decisions": ["Переносим релиз на апрель."],
        "tasks": [{"who": "SPEAKER_00", "what": "Разослать протокол", "due": "пятница"},
                  {"who": "Борис", "what": "Обновить смету"}],
        "open_questions": ["Кто ведёт закупки?"],
    })
    write_json(planning / "segments.json", [
        segment(0.0, 5.5, "  Добрый день, начинаем.  ", "SPEAKER_00"),
        segment(5.5, 11.0, "Сначала про бюджет.", "SPEAKER_00"),
        segment(12.0, 20.0, "Ёлку на праздник закажем заранее.", "SPEAKER_01"),
        segment(20.0, 31.0, "Хорошо, записала.", "SPEAKER_00"),
    ])
    (planning / "notes.md").write_text("Позвонить поставщику до среды.\n", encoding="utf-8")
    (planning / "meeting.md").write_text("# Планирование\n", encoding="utf-8")
    (planning / "audio.m4a").write_bytes(MARKER.encode())
    (planning / "call.jsonl").write_text(json.dumps({"participants": [{"name": MARKER}]}) + "\n", encoding="utf-8")
    (planning / "speakers.json").write_text(json.dumps({"me": MARKER}), encoding="utf-8")
    write_json(root / "rooms.json", {"telemost.yandex.ru/j/12345678": "Планёрка"})

    review = root / REVIEW
    write_json(review / "meta.json", meta(f"/home/u/{REVIEW}.m4a", "2025-03-20T07:00:00Z",
                                          title="Ревью проекта", app="Zoom"))
    write_json(review / "summary.json", {"title": "Ревью", "speakers": [], "short": ["Прошлись по срокам."],
                                          "decisions": [], "tasks": [], "open_questions": []})
    write_json(review / "segments.json", review_segments())
    (review / "meeting.md").write_text("# Ревью\n", encoding="utf-8")

    write_json(root / INTERVIEW / "meta.json", meta("/home/u/Загрузки/interview.m4a", "2025-02-01T09:15:00Z"))

    linked = outside / "meeting"
    write_json(linked / "meta.json", meta(f"/x/{MARKER}.m4a", "2025-04-01T10:00:00Z", title=MARKER))
    (linked / "notes.md").write_text(MARKER, encoding="utf-8")
    write_json(linked / "segments.json", [segment(0, 1, MARKER, "SPEAKER_00")])
    (root / LINKED_FOLDER).symlink_to(linked, target_is_directory=True)

    write_json(outside / "meta.json", meta(f"/x/{MARKER}.m4a", "2025-04-02T10:00:00Z", title=MARKER))
    (root / LINKED_META).mkdir()
    (root / LINKED_META / "meta.json").symlink_to(outside / "meta.json")
    (root / LINKED_META / "notes.md").write_text("внутри", encoding="utf-8")

    (root / "glossary.txt").write_text(f"{MARKER} <- маркер\n", encoding="utf-8")
    (root / "Записи").mkdir()
    (root / "Записи" / "x.m4a").write_bytes(b"\0")
    return root


class ServerProcess:
    """The server as an agent runs it: a child process on pipes, one JSON message per line.
    Every line it writes is kept, so tests can look at the whole conversation."""

    def __init__(self, root, command=None):
        self.process = subprocess.Popen(
            command or [sys.executable, str(SERVER), str(root)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=ENVIRONMENT, cwd=str(Path(root).parent) if root else None)
        self.lines: queue.Queue = queue.Queue()
        self.written: list[bytes] = []
        self.stderr = b""
        self._next_id = 0
        self._stdout_thread = threading.Thread(target=self._read, daemon=True)
        self._stdout_thread.start()
        self._stderr_thread = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_thread.start()

    def _read(self):
        for line in self.process.stdout:
            self.written.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def send_raw(self, data: bytes) -> None:
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message) -> None:
        try:
            data = json.dumps(message, ensure_ascii=False).encode("utf-8")
        except UnicodeEncodeError:
            # A lone surrogate can only travel as its JSON escape.
            data = json.dumps(message).encode("ascii")
        self.send_raw(data + b"\n")

    def receive(self) -> dict:
        try:
            line = self.lines.get(timeout=BOUND)
        except queue.Empty:
            raise AssertionError("the server did not answer") from None
        if line is None:
            raise AssertionError(f"the server closed its output: {self.stderr!r}")
        assert line.endswith(b"\n") and line.count(b"\n") == 1, line
        return json.loads(line)

    def request(self, method: str, params=None, meta=None) -> dict:
        self._next_id += 1
        message = {"jsonrpc": "2.0", "id": self._next_id, "method": method}
        if params is not None or meta is not None:
            message["params"] = dict(params or {})
            if meta is not None:
                message["params"]["_meta"] = meta
        self.send(message)
        reply = self.receive()
        assert reply.get("id") == self._next_id, reply
        return reply

    def call(self, tool: str, arguments=None, meta=None) -> dict:
        """The result of a tool call; its text block must hold the same JSON as its
        structured content."""
        reply = self.request("tools/call", {"name": tool, "arguments": arguments or {}}, meta)
        assert "result" in reply, reply
        result = reply["result"]
        assert len(result["content"]) == 1 and result["content"][0]["type"] == "text", result
        if not result["isError"]:
            assert json.loads(result["content"][0]["text"]) == result["structuredContent"], result
        return result

    def initialize(self, version: str = "2025-11-25") -> dict:
        reply = self.request("initialize", {"protocolVersion": version, "capabilities": {},
                                            "clientInfo": {"name": "tests", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        return reply

    def finish(self) -> int:
        """Closes the input, as an agent ends a session, and returns the exit status."""
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            status = self.process.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the server did not end at the end of its input") from None
        self._stdout_thread.join(BOUND)
        self._stderr_thread.join(BOUND)
        self.process.stdout.close()
        self.process.stderr.close()
        return status

    def output(self) -> bytes:
        return b"".join(self.written)


class LibraryTestCase(unittest.TestCase):
    """A fresh fixture library per test class and a server per test; every line any server
    wrote is checked for text from outside the library."""

    def setUp(self):
        self.base = Path(tempfile.mkdtemp(prefix="talvoren-mcp-"))
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.root = self.make_library(self.base)
        self.server = ServerProcess(self.root)
        self.addCleanup(self._finish)

    def make_library(self, base: Path) -> Path:
        return write_library(base)

    def _finish(self):
        status = self.server.finish()
        self.assertEqual(status, 0, self.server.stderr)
        # The server speaks on standard error only when a call failed inside it.
        self.assertEqual(self.server.stderr, b"")
        self.assertNotIn(MARKER.encode("utf-8"), self.server.output())
