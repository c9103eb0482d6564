"""Pieces of a long recording prepared and sent side by side: the order of the results, the
limit of requests at the service, which failure wins, and what an early end leaves running."""

import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from scribelib.pieces import SideBySide

from .fakeserver import ByRequest, Reply
from .support import ENGINE, EngineCase, silence, with_pauses

WAIT = 20  # seconds; only a broken run ever waits this long


class Gates:
    """One event per piece and name, set by the pieces themselves."""

    def __init__(self):
        self._events: dict[tuple[str, int], threading.Event] = {}
        self._lock = threading.Lock()

    def __call__(self, name: str, index: int) -> threading.Event:
        with self._lock:
            return self._events.setdefault((name, index), threading.Event())

    def wait(self, name: str, index: int) -> None:
        if not self(name, index).wait(WAIT):
            raise AssertionError(f"{name} {index} never came")


class Failure(Exception):
    pass


class Order(unittest.TestCase):
    def run_pieces(self, count, send, prepare=None, **options):
        self.progress: list[float] = []
        self.sent: set[int] = set()
        lock = threading.Lock()

        def sending(index, path, note):
            with lock:
                self.sent.add(index)
            return send(index, path)

        work = SideBySide(count, prepare or (lambda index, children: Path(f"piece-{index}")), sending, **options)
        return work.run(self.progress.append)

    def test_results_come_in_time_order_whatever_order_they_finish_in(self):
        gates = Gates()

        def send(index, path):
            if index == 0:
                gates.wait("done", 1)
                gates.wait("done", 2)
            gates("done", index).set()
            return f"{index}:{path}"

        results = self.run_pieces(4, send)
        self.assertEqual(results, ["0:piece-0", "1:piece-1", "2:piece-2", "3:piece-3"])
        self.assertEqual(self.progress, [0.25, 0.5, 0.75, 1.0])

    def test_the_first_failure_in_time_order_wins(self):
        gates = Gates()

        def send(index, path):
            if index == 2:
                gates("failed", 2).set()
                raise Failure("piece 2")
            gates.wait("failed", 2)
            if index == 1:
                raise Failure("piece 1")
            return index

        with self.assertRaisesRegex(Failure, "piece 1"):
            self.run_pieces(3, send)

    def test_a_piece_that_cannot_be_prepared_ends_the_run_there(self):
        def prepare(index, children):
            if index == 1:
                raise Failure("encoding 1")
            return Path(f"piece-{index}")

        with self.assertRaisesRegex(Failure, "encoding 1"):
            self.run_pieces(4, lambda index, path: index, prepare, preparers=1)
        self.assertEqual(self.sent, {0})

    def test_an_early_end_stops_the_children_and_silences_the_workers(self):
        gates = Gates()
        notes: list[str] = []

        def prepare(index, children):
            if index == 1:
                gates("preparing", 1).set()
                children.run(["sleep", "60"])
            return Path(f"piece-{index}")

        def send(index, path, note):
            note("piece 0 while running")
            gates.wait("preparing", 1)
            sending_note.append(note)
            raise Failure("piece 0")

        sending_note = []
        began = time.monotonic()
        with self.assertRaisesRegex(Failure, "piece 0"):
            SideBySide(2, prepare, send, notes.append, preparers=2).run(lambda value: None)
        self.assertLess(time.monotonic() - began, WAIT)
        sending_note[0]("piece 0 after the end")
        self.assertEqual(notes, ["piece 0 while running"])


def answer_by_length(record) -> Reply:
    """What a piece says depends only on the piece, so any order of arrival gives the same."""
    seconds = record["file_seconds"]
    text = f"Piece of {seconds:.1f} s."
    return Reply(200, {"text": text, "segments": [{"start": 0.5, "end": seconds - 0.5, "text": text}],
                       "words": [{"word": "Piece", "start": 0.5, "end": 0.9}]})


class PiecesOfARun(EngineCase):
    # Quiet moments near 25 s and 62 s, so that 30-second pieces are cut there: 25, 37 and 28 s.
    def recording(self):
        return with_pauses(90, (25, 62))

    def environment(self, **changes):
        return super().environment(SCRIBE_PIECE_SECONDS="30", **changes)

    def test_answers_out_of_order_give_the_same_transcript(self):
        self.service.transcription = ByRequest(answer_by_length)
        self.assertSucceeded(self.run_engine(self.recording(), "--no-summary"))
        in_order = (self.folder / "segments.json").read_bytes()
        lengths = [r["file_seconds"] for r in self.service.of("/v1/audio/transcriptions")]
        self.assertEqual(len(lengths), 3)

        def first_piece_late(record):
            reply = answer_by_length(record)
            reply.delay = 1.5 if record["file_seconds"] < 27 else 0
            return reply

        self.service.requests.clear()
        self.service.answered.clear()
        self.service.transcription = ByRequest(first_piece_late)
        result = self.run_engine(self.recording(), "--no-summary")
        self.assertSucceeded(result)
        self.assertEqual((self.folder / "segments.json").read_bytes(), in_order)
        self.assertLess(self.service.answered[-1]["file_seconds"], 27)
        self.assertEqual([p for stage, p in result.progress if stage == "asr"], [0, 0.333, 0.667, 1])

        segments = self.segments()
        self.assertEqual([s["start"] for s in segments], sorted(s["start"] for s in segments))
        self.assertAlmostEqual(segments[1]["start"], 25.5, delta=1.0)
        self.assertAlmostEqual(segments[2]["start"], 62.0, delta=1.0)

    def test_a_failing_middle_piece_fails_the_run_with_its_line(self):
        def middle_fails(record):
            seconds = record["file_seconds"]
            if seconds > 33:  # the middle piece, answered after the last one has failed too
                return Reply(401, {"error": {"message": "bad key", "code": "invalid_api_key"}}, delay=0.5)
            if seconds > 27:
                return Reply(402, {"error": {"message": "pay"}})
            return answer_by_length(record)

        self.service.transcription = ByRequest(middle_fails)
        result = self.run_engine(self.recording())
        self.assertFailedWith(result, "recognition_key")
        self.assertEqual(list(self.folder.iterdir()), [])
        self.assertEqual(self.service.of("/v1/chat/completions"), [])

    def test_at_most_three_requests_at_the_service(self):
        self.service.transcription = Reply(200, {"text": "", "segments": []}, delay=0.3)
        self.assertSucceeded(self.run_engine(silence(200), "--no-summary"))
        self.assertGreater(len(self.service.of("/v1/audio/transcriptions")), 3)
        self.assertEqual(self.service.most_in_flight, 3)

    def test_a_run_stopped_while_pieces_are_at_the_service_ends_at_once_and_leaves_nothing(self):
        arrived = threading.Event()

        def never_in_time(record):
            arrived.set()
            return Reply(200, {"text": ""}, delay=3 * WAIT)

        self.service.transcription = ByRequest(never_in_time)
        command = [sys.executable, "scribe.py", str(silence(200)), "--out", str(self.folder)]
        process = subprocess.Popen(command, cwd=ENGINE, env=self.environment(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        self.assertTrue(arrived.wait(WAIT))
        process.terminate()
        _, stderr = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 143, stderr)
        self.assertEqual(list(self.folder.iterdir()), [])

if __name__ == "__main__":
    unittest.main()
