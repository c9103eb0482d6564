"""Each kind of failure ends the run with exactly the line of the shared failure table, which
the application's own test feeds to its explanation of failures."""

import contextlib
import errno
import io
import os
import socket
import unittest
from unittest import mock

from scribelib import audio, cli
from scribelib.failures import LINES, cloud_unavailable

from .fakeserver import Reply
from .support import EngineCase, failure_table, silence, speech


class Table(unittest.TestCase):
    def test_the_engine_and_the_table_agree(self):
        table = failure_table()
        for kind, line in LINES.items():
            with self.subTest(kind=kind):
                self.assertEqual(table[kind][0], line)
        self.assertEqual(table["recognition_unavailable"][0], cloud_unavailable(503))
        self.assertEqual(set(table), set(LINES) | {"recognition_unavailable"})

    def test_lines_are_single_lines_without_tabs(self):
        for kind, (line, shown) in failure_table().items():
            with self.subTest(kind=kind):
                self.assertEqual(line, " ".join(line.split()))
                self.assertTrue(shown)


def closed_port() -> int:
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class RecognitionFailures(EngineCase):
    def answer(self, status, code="", message="failure"):
        self.service.transcription = Reply(status, {"error": {"message": message, "code": code}})
        return self.run_engine(speech())

    def test_statuses(self):
        for status, code, kind in [(401, "invalid_api_key", "recognition_key"),
                                   (402, "", "recognition_payment"),
                                   (429, "", "recognition_rate_limit"),
                                   (503, "", "recognition_unavailable"),
                                   (400, "upstream_error", "recognition_upstream")]:
            with self.subTest(status=status):
                self.assertFailedWith(self.answer(status, code), kind)

    def test_other_statuses_say_what_the_service_said(self):
        result = self.answer(413, message="file too large")
        self.assertEqual(result.last_error_line, "Сервис распознавания ответил HTTP 413: file too large")

    def test_no_network(self):
        env = self.environment(TALVOREN_CLOUD_URL=f"http://127.0.0.1:{closed_port()}")
        self.assertFailedWith(self.run_engine(speech(), env=env), "recognition_network")

    def test_time_out(self):
        self.service.transcription = Reply(200, {"text": ""}, delay=3)
        env = self.environment(SCRIBE_HTTP_TIMEOUT="1")
        self.assertFailedWith(self.run_engine(speech(), env=env), "recognition_timeout")

    def test_malformed_answers(self):
        for body in [b"<html>", [], {"segments": [{"start": "0", "end": 1, "text": "x"}]},
                     {"segments": [{"start": 0, "end": 1}]}, {"words": [{"start": 0}]}, {"text": 5}]:
            with self.subTest(body=body):
                self.service.transcription = Reply(200, body)
                self.assertFailedWith(self.run_engine(speech()), "bad_recognition_answer")

    def test_bad_address(self):
        env = self.environment(TALVOREN_CLOUD_URL="cloud.example.com")
        self.assertFailedWith(self.run_engine(speech(), env=env), "bad_cloud_address")

    def test_an_address_that_never_resolves_fails_at_once(self):
        # The built-in address, when none is set: nothing is sent, nothing is tried again, and the
        # person is told where to set one rather than that the network is down.
        env = self.environment(TALVOREN_CLOUD_URL="https://cloud.talvoren.invalid", SCRIBE_HTTP_RETRY_DELAY="60")
        result = self.run_engine(speech(), env=env)
        self.assertFailedWith(result, "no_cloud_service")
        self.assertNotIn("trying again", result.stderr)
        self.assertEqual(self.service.of("/v1/audio/transcriptions"), [])


class SummaryFailures(EngineCase):
    def answer(self, status, code="", message="failure"):
        self.service.chat = Reply(status, {"error": {"message": message, "code": code}})
        return self.run_engine(speech())

    def test_statuses(self):
        for status, code, kind in [(401, "invalid_api_key", "summary_key"),
                                   (402, "", "summary_payment"),
                                   (429, "insufficient_quota", "summary_payment"),
                                   (429, "rate_limit_exceeded", "summary_rate_limit")]:
            with self.subTest(status=status, code=code):
                self.assertFailedWith(self.answer(status, code), kind)

    def test_an_error_inside_a_successful_answer(self):
        self.service.chat = Reply(200, {"error": {"code": 402, "message": "Insufficient credits"}})
        self.assertFailedWith(self.run_engine(speech()), "summary_payment")

    def test_server_trouble(self):
        self.assertEqual(self.answer(502).last_error_line, "Сервис резюме не ответил (HTTP 502) — повтори чуть позже")

    def test_no_network(self):
        env = self.environment(OPENAI_BASE_URL=f"http://127.0.0.1:{closed_port()}/v1")
        self.assertFailedWith(self.run_engine(speech(), env=env), "summary_network")

    def test_an_address_that_never_resolves_is_not_tried_again(self):
        env = self.environment(OPENAI_BASE_URL="https://summary.talvoren.invalid/v1", SCRIBE_HTTP_RETRY_DELAY="60")
        result = self.run_engine(speech(), env=env)
        self.assertFailedWith(result, "summary_network")
        self.assertNotIn("trying again", result.stderr)

    def test_time_out(self):
        self.service.chat = Reply(200, {}, delay=3)
        env = self.environment(SCRIBE_HTTP_TIMEOUT="1")
        self.assertFailedWith(self.run_engine(speech(), env=env), "summary_timeout")

    def test_a_key_never_goes_over_plain_http_to_another_computer(self):
        # The address is refused before any connection is tried.
        env = self.environment(OPENAI_BASE_URL="http://summary.invalid/v1")
        result = self.run_engine(speech(), env=env)
        self.assertFailedWith(result, "plain_http_key")
        self.assertIsNone(self.service.of("/v1/audio/transcriptions")[0]["authorization"])

    def test_bad_address(self):
        env = self.environment(OPENAI_BASE_URL="api.example.com/v1")
        self.assertFailedWith(self.run_engine(speech(), env=env), "bad_summary_address")


class RecordingFailures(EngineCase):
    def test_missing_recording(self):
        result = self.run_engine(self.root / "gone 401 connection.m4a")
        self.assertFailedWith(result, "missing_file")
        self.assertEqual(result.stages, ["audio"])

    def test_unreadable_recording(self):
        garbage = self.root / "garbage.m4a"
        garbage.write_bytes(os.urandom(4096))
        self.assertFailedWith(self.run_engine(garbage), "unreadable_audio")

    def test_recording_that_is_no_regular_file(self):
        # A FIFO with no writer would keep ffmpeg waiting for ever: the run fails at once.
        fifo = self.root / "call.m4a"
        os.mkfifo(fifo)
        result = self.run_engine(fifo, timeout=30)
        self.assertFailedWith(result, "not_regular")
        self.assertEqual(result.stages, ["audio"])

    def test_a_fifo_for_a_glossary_is_passed_over(self):
        # The glossary is read before anything else; a FIFO there must not hold the run.
        glossary = self.root / "glossary.txt"
        os.mkfifo(glossary)
        result = self.run_engine(self.root / "gone.m4a", "--glossary", str(glossary), timeout=30)
        self.assertFailedWith(result, "missing_file")

    def test_recording_without_sound(self):
        picture = self.root / "picture.mp4"
        import subprocess
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=32x32",
                        "-t", "1", str(picture)], check=True)
        self.assertFailedWith(self.run_engine(picture), "unreadable_audio")

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_recording_without_permission(self):
        locked = self.root / "locked.m4a"
        locked.write_bytes(speech().read_bytes())
        locked.chmod(0)
        self.assertFailedWith(self.run_engine(locked), "unreadable_permission")

    def test_no_converter(self):
        empty = self.root / "bin"
        empty.mkdir()
        self.assertFailedWith(self.run_engine(silence(), env=self.environment(PATH=str(empty))), "no_converter")

    def test_missing_meeting_folder(self):
        self.folder = self.root / "nowhere"
        result = self.run_engine(silence())
        self.assertNotEqual(result.code, 0)
        self.assertEqual(result.last_error_line, failure_table()["missing_folder"][0])

    def test_bad_arguments(self):
        result = self.run_engine(silence(), "--colour")
        self.assertNotEqual(result.code, 0)
        self.assertEqual(result.last_error_line, "Неверный вызов движка: unknown option --colour")


class LocalTrouble(unittest.TestCase):
    """Failures that cannot be staged with a real disk or memory: the same line all the same."""

    def run_main(self, error):
        stderr = io.StringIO()
        with mock.patch.object(cli, "run", side_effect=error), contextlib.redirect_stderr(stderr), \
                contextlib.redirect_stdout(io.StringIO()):
            code = cli.main(["x.m4a", "--out", "."])
        return code, stderr.getvalue().strip().splitlines()[-1]

    def test_full_disk(self):
        self.assertEqual(self.run_main(OSError(errno.ENOSPC, "No space left on device")),
                         (1, failure_table()["no_space"][0]))

    def test_memory(self):
        self.assertEqual(self.run_main(MemoryError()), (1, failure_table()["out_of_memory"][0]))

    def test_full_disk_while_converting(self):
        failure = audio._ffmpeg_failure(b"[aac @ 0x1] Error writing trailer: No space left on device\n")
        self.assertEqual(failure.line, failure_table()["no_space"][0])

    def test_anything_else_names_its_type(self):
        code, line = self.run_main(ValueError("odd"))
        self.assertEqual((code, line), (1, "ValueError: odd"))


if __name__ == "__main__":
    unittest.main()
