"""Meeting folders read as Talvoren reads them: a file that is missing, broken or of the wrong
shape leaves a field out or the meeting out, never an error of the server; what the files
hold comes back unchanged."""

from __future__ import annotations

import json
import os
import unittest
from pathlib import Path

from .support import LibraryTestCase, current_meta, meta, segment

ADDED = "2025-03-01T10:00:00Z"
ADDED_LOCAL = "2025-03-01T13:00:00+03:00"


def summary(**changes) -> dict:
    value = {"title": "Итоги", "speakers": [], "short": ["Кратко."], "decisions": [], "tasks": [],
             "open_questions": []}
    value.update(changes)
    return {k: v for k, v in value.items() if v is not None}


PHRASES = [segment(0, 4, "Первая фраза.", "SPEAKER_00"), segment(4, 9, "Вторая фраза.", "SPEAKER_10")]

MiB = 1 << 20


def padded(value, size: int) -> bytes:
    """`value` as JSON, or as text when it is a string, filled out with blanks to `size` bytes."""
    data = value.encode("utf-8") if isinstance(value, str) else json.dumps(value, ensure_ascii=False).encode("utf-8")
    return data + b" " * (size - len(data))


# (folder, its files, what the server makes of it; "listed": False means it is no meeting)
ROWS = [
    ("no added date", {"meta.json": {"source": "/x/a.m4a"}}, {"listed": False}),
    ("fresh as text", {"meta.json": meta("/x/a.m4a", fresh="yes")}, {"listed": False}),
    ("meta not JSON", {"meta.json": "{"}, {"listed": False}),
    ("meta an array", {"meta.json": []}, {"listed": False}),
    ("names not text", {"meta.json": meta("/x/a.m4a", names={"SPEAKER_00": 1})}, {"listed": False}),
    ("date that does not parse", {"meta.json": meta("/x/a.m4a", "2025-03-01 10:00:00")}, {"listed": False}),
    ("fresh null", {"meta.json": meta("/x/Standup.final.m4a", fresh=None, title=None)},
     {"title": "Standup.final", "date": ADDED_LOCAL}),
    ("added with an offset", {"meta.json": meta("/x/a.m4a", "2025-01-01T05:00:00+05:00")},
     {"date": "2025-01-01T03:00:00+03:00"}),
    ("day first wins", {"meta.json": meta("/x/2025-01-02 notes 03.04.2025.m4a")},
     {"date": "2025-04-03T00:00:00+03:00"}),
    ("time needs a separator", {"meta.json": meta("/x/12.03.2025_1405.m4a")}, {"date": "2025-03-12T00:00:00+03:00"}),
    ("a day past the month", {"meta.json": meta("/x/32.01.2025 10-00.m4a")}, {"date": "2025-02-01T10:00:00+03:00"}),
    ("an empty own title", {"meta.json": meta("/x/a.m4a", title="", link="https://telemost.yandex.ru/j/1"),
                            "summary.json": summary()}, {"title": ""}),
    ("summary without open questions", {"meta.json": meta("/x/Разбор.m4a"),
                                        "summary.json": summary(open_questions=None)},
     {"title": "Разбор", "summary": False}),
    ("summary in camel case", {"meta.json": meta("/x/a.m4a"),
                               "summary.json": {**summary(open_questions=None), "openQuestions": ["Что дальше?"]}},
     {"title": "Итоги", "summary": True}),
    ("a task without what", {"meta.json": meta("/x/a.m4a"), "summary.json": summary(tasks=[{"who": "Анна"}])},
     {"summary": False}),
    ("a phrase without its end", {"meta.json": meta("/x/a.m4a"),
                                  "segments.json": PHRASES + [{"start": 9, "text": "x"}]},
     {"participants": [], "transcript": None}),
    ("a time past any number", {"meta.json": meta("/x/a.m4a"),
                                "segments.json": '[{"start": 0, "end": 1e999, "text": "x", "speaker": "SPEAKER_00"}]'},
     {"participants": [], "transcript": None}),
    ("a word holding a bracket", {"meta.json": meta("/x/a.m4a"), "segments.json": [
        {"start": 0, "end": 3, "text": "[музыка] Начали", "speaker": "SPEAKER_00",
         "words": [{"word": "[музыка]", "start": 0}, {"word": "Начали]", "start": 1, "end": 2}]}]},
     {"participants": ["Спикер 1"], "transcript": "[00:00] Спикер 1: [музыка] Начали"}),
    ("malformed words", {"meta.json": meta("/x/a.m4a"),
                         "segments.json": [{"start": 0, "end": 2, "text": "Да.", "words": "нет"}]},
     {"transcript": "[00:00] Да."}),
    ("a phrase without a speaker", {"meta.json": meta("/x/a.m4a", names={"SPEAKER_10": "Вера"}),
                                    "segments.json": [segment(0, 2, "Алло?"), *PHRASES]},
     {"participants": ["Вера", "Спикер 1"],
      "transcript": "[00:00] Алло?\n[00:00] Спикер 1: Первая фраза.\n[00:04] Вера: Вторая фраза."}),
    ("segments a pipe", {"meta.json": meta("/x/a.m4a"), "segments.json": "FIFO"}, {"transcript": None}),
    ("segments past the size bound", {"meta.json": meta("/x/a.m4a"), "segments.json": "SPARSE"},
     {"transcript": None}),
    ("notes not UTF-8", {"meta.json": meta("/x/a.m4a"), "notes.md": b"\xff\xfe\x00"}, {"notes": ""}),
    # Talvoren's own limits: a meta.json over 1 MiB is no meeting, a summary over 4 MiB none,
    # notes over 4 MiB are not read.
    ("meta at its limit", {"meta.json": padded(meta("/x/Край.m4a"), MiB)}, {"title": "Край"}),
    ("meta past its limit", {"meta.json": padded(meta("/x/a.m4a"), MiB + 1)}, {"listed": False}),
    ("summary past its limit", {"meta.json": meta("/x/Большое.m4a"), "summary.json": padded(summary(), 4 * MiB + 1)},
     {"title": "Большое", "summary": False}),
    ("notes past their limit", {"meta.json": meta("/x/a.m4a"), "notes.md": padded("Заметки.", 4 * MiB + 1)},
     {"notes": ""}),
    ("a link to an unknown site", {"meta.json": meta("/x/a.m4a", link="https://Example.org:8443/room", app="Chrome")},
     {"source": "Example.org"}),
    ("an application without a link", {"meta.json": meta("/x/a.m4a", app="Telegram")}, {"source": "Telegram"}),
    ("a link that is no URL", {"meta.json": meta("/x/a.m4a", link="позвонить Анне", app="Zoom")}, {"source": "Zoom"}),
    ("a VK call", {"meta.json": meta("/x/a.m4a", link="https://vk.com/call/join/abc")}, {"source": "VK Звонки"}),
    ("a Meet link without scheme", {"meta.json": meta("/x/a.m4a", link="meet.google.com/abc-defg-hij")},
     {"source": "Google Meet"}),
    ("neither link nor application", {"meta.json": meta("/x/a.m4a")}, {"source": None}),
    ("markup stays text", {"meta.json": meta("/x/a.m4a", title="<b>План</b> & \"итоги\""),
                           "notes.md": "<script>alert(1)</script>\n"},
     {"title": "<b>План</b> & \"итоги\"", "notes": "<script>alert(1)</script>\n"}),
]


def write_row(folder: Path, files: dict) -> None:
    folder.mkdir()
    for name, content in files.items():
        path = folder / name
        if content == "FIFO":
            os.mkfifo(path)
        elif content == "SPARSE":
            with open(path, "wb") as f:
                f.truncate(65 << 20)
        elif isinstance(content, bytes):
            path.write_bytes(content)
        elif isinstance(content, str):
            path.write_text(content, encoding="utf-8")
        else:
            path.write_text(json.dumps(content, ensure_ascii=False), encoding="utf-8")


class LibraryReadingTest(LibraryTestCase):
    def make_library(self, base: Path) -> Path:
        root = base / "library"
        root.mkdir()
        for name, files, _expected in ROWS:
            write_row(root / name, files)
        (root / "rooms.json").write_text(json.dumps({"telemost.yandex.ru/j/1": "Комната"}), encoding="utf-8")
        return root

    def test_each_folder_reads_as_the_application_reads_it(self):
        listed = {m["id"]: m for m in self.server.call("list_meetings", {"limit": 200},
                                                         meta=current_meta())["structuredContent"]["meetings"]}
        for name, _files, expected in ROWS:
            with self.subTest(name):
                found = self.server.call("get_meeting", {"id": name}, meta=current_meta())
                if expected.get("listed", True) is False:
                    self.assertNotIn(name, listed)
                    self.assertIs(found["isError"], True)
                    continue
                self.assertIn(name, listed)
                meeting = found["structuredContent"]
                for field in ("title", "date", "notes"):
                    if field in expected:
                        self.assertEqual(meeting[field], expected[field])
                if "source" in expected:
                    self.assertEqual(meeting.get("source"), expected["source"])
                    self.assertEqual(listed[name].get("source"), expected["source"])
                if "summary" in expected:
                    self.assertEqual("summary" in meeting, expected["summary"])
                    self.assertEqual(listed[name]["has_summary"], expected["summary"])
                if "participants" in expected:
                    self.assertEqual([p["name"] for p in meeting["participants"]], expected["participants"])
                if "transcript" in expected:
                    transcript = self.server.call("get_transcript", {"id": name}, meta=current_meta())
                    if expected["transcript"] is None:
                        self.assertIs(transcript["isError"], True)
                    else:
                        self.assertEqual(transcript["structuredContent"]["transcript"], expected["transcript"])


def unknown(meeting_id: str) -> str:
    return (f"There is no meeting with the id {json.dumps(meeting_id, ensure_ascii=False)}; "
            "list_meetings and search_meetings give the ids of the meetings there are.")


class NamesAndRoomsTest(LibraryTestCase):
    """A room name past the limit of rooms.json, and a folder whose name is not UTF-8, which
    Talvoren never lists."""

    def make_library(self, base: Path) -> Path:
        root = base / "library"
        root.mkdir()
        write_row(root / "Созвон", {"meta.json": meta("/x/Созвон.m4a", link="https://telemost.yandex.ru/j/1")})
        (root / "rooms.json").write_bytes(padded({"telemost.yandex.ru/j/1": "Комната"}, MiB + 1))
        stray = os.path.join(os.fsencode(root), b"\xff\xfe")
        os.mkdir(stray)
        with open(os.path.join(stray, b"meta.json"), "w", encoding="utf-8") as file:
            json.dump(meta("/x/b.m4a"), file)
        return root

    def test_what_talvoren_does_not_show_is_not_given(self):
        listed = self.server.call("list_meetings", {}, meta=current_meta())["structuredContent"]["meetings"]
        self.assertEqual([(m["id"], m["title"]) for m in listed], [("Созвон", "Созвон")])
        for tool in ("get_meeting", "get_transcript"):
            with self.subTest(tool):
                found = self.server.call(tool, {"id": "\udcff\udcfe"}, meta=current_meta())
                self.assertIs(found["isError"], True)
                self.assertEqual(found["content"][0]["text"], unknown("\udcff\udcfe"))


if __name__ == "__main__":
    unittest.main()
