"""A run over a meeting folder that already holds a transcript: the person's corrections, merges
and names there stay byte for byte, nothing is recognised, and only summary.json and meeting.md
are written. A run that writes no summary leaves the earlier one as it is."""

import fcntl
import json
import os
import unittest

from .fakeserver import Reply, chat_answer, default_summary
from .support import EngineCase, failure_table, speech

# segments.json as the application rewrites it after the person's edits: compact, with the
# members the engine wrote that the application does not know, a corrected word, a speaker
# merged into another, a segment that a correction emptied, whole numbers for times and the
# nulls the application keeps.
CORRECTED = [
    {"start": 0, "end": 1, "text": "Hello everyone.", "speaker": "SPEAKER_00",
     "words": [{"word": "Hello", "start": 0.1, "end": 0.45, "probability": 0.9},
               {"word": "everyone", "start": 0.45, "end": 0.9}]},
    {"start": 1.1, "end": 2.5, "text": "Let us plan the Квазар.", "speaker": "SPEAKER_00", "words": None,
     "voice": "B"},
    {"start": 2.5, "end": 2.6, "text": "", "speaker": None},
]


def earlier_summary() -> dict:
    summary = default_summary()
    summary["title"] = "Earlier summary"
    return summary


class KeptTranscript(EngineCase):
    def leave(self, segments: bytes) -> dict[str, bytes]:
        """A meeting folder as an earlier run and the person leave it; its files by name."""
        files = {
            "segments.json": segments,
            "summary.json": json.dumps(earlier_summary(), ensure_ascii=False, indent=2).encode("utf-8"),
            "meeting.md": "# Earlier summary\n".encode("utf-8"),
            "audio.m4a": speech().read_bytes(),
            "notes.md": "Спросить про Квазар\r\n".encode("utf-8"),
            "speakers.json": json.dumps({"speaking": [], "selfMuted": [], "me": "Тест", "mic": [], "call": []}).encode(),
        }
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
        return files

    def corrected(self) -> bytes:
        return json.dumps(CORRECTED, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def assertKept(self, files: dict[str, bytes], *names: str):
        for name in names:
            with self.subTest(file=name):
                self.assertEqual((self.folder / name).read_bytes(), files[name])

    def test_the_transcript_is_summarised_as_it_stands(self):
        files = self.leave(self.corrected())
        audio = os.stat(self.folder / "audio.m4a")
        answer = dict(default_summary(), title="Квазар planning")
        self.service.chat = Reply(200, chat_answer(json.dumps(answer, ensure_ascii=False)))

        result = self.run_engine(speech(), "--names", "SPEAKER_00=Иван")
        self.assertSucceeded(result)
        self.assertEqual(result.stages, ["summary", "done"])
        self.assertEqual(self.service.of("/v1/audio/transcriptions"), [])
        [chat] = self.service.of("/v1/chat/completions")
        prompt = json.dumps(chat["json"]["messages"], ensure_ascii=False)
        self.assertIn("SPEAKER_00: Let us plan the Квазар.", prompt)
        self.assertIn("SPEAKER_00 is Иван", prompt)

        self.assertKept(files, "segments.json", "audio.m4a", "notes.md", "speakers.json")
        self.assertEqual(os.stat(self.folder / "audio.m4a").st_ino, audio.st_ino)
        self.assertEqual(self.summary()["title"], "Квазар planning")
        document = (self.folder / "meeting.md").read_text(encoding="utf-8")
        self.assertIn("# Квазар planning", document)
        self.assertIn("**Иван** [00:00]", document)
        self.assertIn("Let us plan the Квазар.", document)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), sorted(files))
        self.assertNoSecret(result)

    def test_a_run_that_writes_no_summary_keeps_the_earlier_one(self):
        rows = [
            # (name, arguments, the summary service's answer, the failure kind or None)
            ("no key", ["--no-summary"], None, None),
            ("key refused", [], Reply(401, {"error": {"message": "bad key", "code": "invalid_api_key"}}), "summary_key"),
            ("answer unusable", [], Reply(200, chat_answer("I cannot summarise this.")), "bad_summary_answer"),
            ("service down", [], Reply(503, {"error": {"message": "down"}}), None),
        ]
        for name, arguments, answer, kind in rows:
            with self.subTest(name):
                self.folder = self.root / name
                self.folder.mkdir()
                files = self.leave(self.corrected())
                if answer:
                    self.service.chat = answer
                # The recording itself may be gone by now (audio retention): it is not needed.
                result = self.run_engine(self.root / "gone.m4a", *arguments)
                self.assertKept(files, "segments.json", "summary.json", "audio.m4a", "notes.md", "speakers.json")
                self.assertEqual([p.name for p in self.folder.iterdir() if p.name.startswith(".")], [])
                if arguments:
                    self.assertEqual(result.code, 0, result.stderr)
                    self.assertEqual(result.stages, ["done"])
                    # The readable record carries the summary that stands.
                    document = (self.folder / "meeting.md").read_text(encoding="utf-8")
                    self.assertIn("# Earlier summary", document)
                    self.assertIn("Let us plan the Квазар.", document)
                else:
                    self.assertNotEqual(result.code, 0, result.stdout)
                    self.assertEqual(result.stages, ["summary"])
                    if kind:
                        self.assertEqual(result.last_error_line, failure_table()[kind][0])
                    self.assertKept(files, "meeting.md")
        self.assertEqual(self.service.of("/v1/audio/transcriptions"), [])
        self.assertEqual(len(self.service.of("/v1/chat/completions")), 3)

    def test_what_killed_runs_left_goes_first(self):
        # A meeting whose transcript stands is never recognised again, so a run over it is the
        # only one that can clear what a run killed before left there: its work folder and a
        # half-written result. One that a live run holds, and the person's own look-alikes, stay.
        files = self.leave(self.corrected())
        work = self.folder / ".scribe-work-k2j4_x9q"
        work.mkdir()
        (work / "audio.wav").write_bytes(bytes(4096))
        (work / "lock").touch()
        half = self.folder / ".summary.json.k2j4_x9q.part"
        half.write_bytes(b'{"title": "Half')
        running = self.folder / ".scribe-work-held_000"
        running.mkdir()
        lock = os.open(running / "lock", os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, lock)
        fcntl.flock(lock, fcntl.LOCK_EX)
        mine = [self.folder / ".scribe-work-notes", self.folder / ".summary.json.part"]
        mine[0].mkdir()
        mine[1].write_text("мои", encoding="utf-8")

        result = self.run_engine(self.root / "gone.m4a", "--no-summary")
        self.assertEqual(result.code, 0, result.stderr)
        self.assertKept(files, "segments.json", "summary.json", "audio.m4a", "notes.md", "speakers.json")
        self.assertEqual(sorted(p.name for p in self.folder.iterdir() if p.name.startswith(".")),
                         sorted([running.name] + [p.name for p in mine]))
        self.assertTrue((running / "lock").exists())

    def test_a_transcript_that_does_not_read_is_left_as_it_is(self):
        def sparse(path):
            with open(path, "wb") as stream:
                stream.truncate((64 << 20) + 1)

        rows = [
            ("not JSON", lambda path: path.write_bytes(b'[{"start": 0,')),
            ("no list", lambda path: path.write_bytes(b'{"segments": []}')),
            ("an element without text", lambda path: path.write_bytes(b'[{"start": 0, "end": 1}]')),
            ("a speaker that is no text", lambda path: path.write_bytes(b'[{"start": 0, "text": "x", "speaker": 1}]')),
            ("over the application's limit", sparse),
            ("a FIFO", os.mkfifo),
            ("a folder", os.mkdir),
        ]
        for name, make in rows:
            with self.subTest(name):
                self.folder = self.root / name
                self.folder.mkdir()
                path = self.folder / "segments.json"
                make(path)
                before = (os.stat(path).st_ino, os.stat(path).st_size,
                          path.read_bytes() if path.is_file() and os.stat(path).st_size < 1000 else None)
                result = self.run_engine(speech(), timeout=30)
                self.assertFailedWith(result, "unreadable_transcript")
                self.assertEqual(result.stages, [])
                self.assertEqual((os.stat(path).st_ino, os.stat(path).st_size,
                                  path.read_bytes() if path.is_file() and os.stat(path).st_size < 1000 else None),
                                 before)
                self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["segments.json"])
        self.assertEqual(self.service.requests, [])

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_a_transcript_nobody_may_read_is_left_as_it_is(self):
        files = self.leave(self.corrected())
        (self.folder / "segments.json").chmod(0)
        result = self.run_engine(speech())
        self.assertNotEqual(result.code, 0)
        self.assertEqual(result.last_error_line, failure_table()["unreadable_transcript"][0])
        (self.folder / "segments.json").chmod(0o644)
        self.assertKept(files, "segments.json", "summary.json", "meeting.md", "audio.m4a")
        self.assertEqual(self.service.requests, [])

    def test_without_a_transcript_the_recording_is_recognised(self):
        for name, make in [("none", lambda path: None),
                           ("a link to nothing", lambda path: path.symlink_to(self.root / "nowhere.json"))]:
            with self.subTest(name):
                self.folder = self.root / name
                self.folder.mkdir()
                make(self.folder / "segments.json")
                result = self.run_engine(speech(), "--no-summary")
                self.assertSucceeded(result)
                self.assertEqual(result.stages, ["audio", "asr", "align", "diarize", "done"])
                self.assertEqual([s["text"] for s in self.segments()], ["Hello everyone.", "Let us plan the release."])
        self.assertEqual(len(self.service.of("/v1/audio/transcriptions")), 2)


if __name__ == "__main__":
    unittest.main()
