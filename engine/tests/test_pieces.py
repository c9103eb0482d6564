"""Pieces of a long recording prepared and sent side by side: where they are cut while the
recording is still being decoded, the order of the results, the limit of requests at the
service, which failure wins, and what an early end leaves running."""

import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from scribelib import audio
from scribelib.pieces import SideBySide

from .fakeserver import ByRequest, Reply, mp4_seconds
from .support import ENGINE, EngineCase, converted, silence, with_pauses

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


class SideBySideWork(unittest.TestCase):
    def run_pieces(self, count, send, prepare=None, **options):
        self.progress: list[float] = []
        self.sent: set[int] = set()
        lock = threading.Lock()

        def sending(index, path, note):
            with lock:
                self.sent.add(index)
            return send(index, path)

        work = SideBySide(prepare or (lambda index, children: Path(f"piece-{index}")), sending, **options)
        for _ in range(count):
            work.add()
        return work.wait(self.progress.append)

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
            work = SideBySide(prepare, send, notes.append, preparers=2)
            work.add()
            work.add()
            work.wait(lambda value: None)
        self.assertLess(time.monotonic() - began, WAIT)
        sending_note[0]("piece 0 after the end")
        self.assertEqual(notes, ["piece 0 while running"])

    def test_pieces_added_while_others_are_at_work(self):
        gates = Gates()

        def send(index, path, note):
            gates("sent", index).set()
            return index

        work = SideBySide(lambda index, children: Path(f"piece-{index}"), send)
        work.add()
        gates.wait("sent", 0)
        work.add()
        work.add()
        gates.wait("sent", 2)
        self.assertEqual(work.wait(lambda value: None), [0, 1, 2])

    def test_nothing_added_is_nothing_to_wait_for(self):
        work = SideBySide(lambda index, children: Path("never"), lambda index, path, note: index)
        self.assertEqual(work.wait(lambda value: None), [])


def growing(wav: Path, target: Path, seconds: float) -> Path:
    """The first `seconds` of `wav` as ffmpeg has them on disk while it still writes: the
    header's sizes not yet filled in."""
    data = wav.read_bytes()
    head = data[:audio._data_offset(data[:4096])]
    head = head[:4] + b"\xff\xff\xff\xff" + head[8:-4] + b"\xff\xff\xff\xff"
    target.write_bytes(head + data[len(head):len(head) + int(seconds * audio.RATE) * 2])
    return target


class Planning(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="scribe-planning-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.wav = converted(with_pauses(90, (25, 62)), "pauses-16k.wav", "-ac", "1", "-ar", "16000",
                             "-c:a", "pcm_s16le")

    def test_a_growing_wav_is_read_as_far_as_it_is_written(self):
        self.assertAlmostEqual(audio.written_seconds(growing(self.wav, self.work / "part.wav", 41.5)), 41.5)
        self.assertAlmostEqual(audio.written_seconds(self.wav), audio.wav_duration(self.wav))
        (self.work / "early.wav").write_bytes(self.wav.read_bytes()[:30])
        self.assertEqual(audio.written_seconds(self.work / "early.wav"), 0)
        self.assertEqual(audio.written_seconds(self.work / "missing.wav"), 0)

    def test_cuts_made_while_writing_are_those_made_at_the_end(self):
        whole = audio.Planner(30).finish(self.wav, audio.wav_duration(self.wav))
        self.assertEqual(len(whole), 3)
        self.assertAlmostEqual(whole[0][1], 25.5, delta=0.6)
        self.assertAlmostEqual(whole[1][1], 61.5, delta=0.6)

        planner, cuts = audio.Planner(30), []
        for written in (10, 37.5, 45, 70, 80):
            part = growing(self.wav, self.work / f"part-{written}.wav", written)
            found = planner.advance(part, audio.written_seconds(part))
            # Only a piece that cannot be the last: more than a piece and a quarter is written
            # from its start, so the end of the recording cannot change where it is cut.
            self.assertTrue(all(start + planner.length * 1.25 < written for start, _ in found), (written, found))
            cuts += found
        self.assertEqual(len(cuts), 2)
        self.assertEqual(cuts + planner.finish(self.wav, audio.wav_duration(self.wav)), whole)

    def test_a_piece_is_encoded_from_a_wav_still_being_written(self):
        part = growing(self.wav, self.work / "part.wav", 50)
        piece = audio.encode_piece(part, 25.5, 45.0, self.work / "piece.m4a")
        self.assertAlmostEqual(mp4_seconds(piece.read_bytes()), 19.5, delta=0.1)


# Writes a WAV the way ffmpeg does (sizes unknown in the header) a second at a time, and
# writes the next second only once the follower has seen the last one.
WRITER = r"""
import os, struct, sys, time
wav, folder = sys.argv[1], sys.argv[2]
fmt = struct.pack("<HHIIHH", 1, 1, 16000, 32000, 2, 16)
with open(wav, "wb") as out:
    out.write(b"RIFF\xff\xff\xff\xffWAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"data\xff\xff\xff\xff")
    for second in range(3):
        out.write(bytes(32000))
        out.flush()
        while not os.path.exists(os.path.join(folder, f"seen-{second}")):
            time.sleep(0.01)
"""


class Following(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="scribe-following-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.wav = self.work / "input.wav"
        self.command = [sys.executable, "-c", WRITER, str(self.wav), str(self.work)]

    def test_the_follower_sees_the_wav_grow(self):
        seen: list[float] = []

        def follow(wav, written):
            seen.append(written)
            if written > 0:
                (self.work / f"seen-{round(written) - 1}").touch()

        result = audio._run_following(self.command, self.wav, follow)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(seen, sorted(seen))
        self.assertEqual(set(seen) - {0.0}, {1.0, 2.0, 3.0})

    def test_a_follower_that_fails_ends_the_conversion(self):
        def follow(wav, written):
            if written > 0:
                raise Failure("planning")

        began = time.monotonic()
        with self.assertRaisesRegex(Failure, "planning"):
            audio._run_following(self.command, self.wav, follow)
        self.assertLess(time.monotonic() - began, WAIT)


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

        # The first piece is answered once the other two have been, however long the machine
        # takes to prepare them.
        def first_piece_late(record):
            reply = answer_by_length(record)
            if record["file_seconds"] < 27:
                reply.after = lambda: len(self.service.answered) >= 2
            return reply

        self.service.requests.clear()
        self.service.answered.clear()
        self.service.transcription = ByRequest(first_piece_late)
        # A meeting folder of its own: one that holds a transcript keeps it and recognises nothing.
        self.folder = self.root / "again"
        self.folder.mkdir()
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
        # Answers slower than a busy machine prepares a piece, so the pieces really overlap.
        self.service.transcription = Reply(200, {"text": "", "segments": []}, delay=1.5)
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
