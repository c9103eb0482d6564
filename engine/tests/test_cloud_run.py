"""Runs of scribe.py against the stand-in services, with recognition in the cloud."""

import fcntl
import json
import os
import subprocess
import sys
import threading
import time
import unittest

from .fakeserver import Reply, chat_answer
from .support import ENGINE, EngineCase, silence, speech

STAGES = ["audio", "asr", "align", "diarize", "summary", "done"]


class CloudRun(EngineCase):
    def test_stages_results_and_requests(self):
        glossary = self.root / "glossary.txt"
        glossary.write_text("Релиз ← release\nKubernetes\n", encoding="utf-8")
        result = self.run_engine(speech(), "--names", "SPEAKER_00=Иван, мл.", "--glossary", str(glossary),
                                 env=self.environment(SCRIBE_LANGUAGE="en"))
        self.assertSucceeded(result)
        self.assertEqual(result.stages, STAGES)
        for stage, progress in result.progress:
            self.assertGreaterEqual(progress, 0)
            self.assertLessEqual(progress, 1)
        self.assertEqual(result.progress[-1], ("done", 1))

        names = sorted(p.name for p in self.folder.iterdir())
        self.assertEqual(names, ["audio.m4a", "meeting.md", "segments.json", "summary.json"])
        segments = self.segments()
        self.assertEqual([s["text"] for s in segments], ["Hello everyone.", "Let us plan the Релиз."])
        self.assertEqual({s["speaker"] for s in segments}, {"SPEAKER_00"})
        self.assertEqual([w["word"] for w in segments[1]["words"]], ["Let", "us", "plan", "the", "Релиз"])
        self.assertEqual(segments[0]["words"][0], {"word": "Hello", "start": 0.1, "end": 0.45})
        self.assertEqual(set(self.summary()), {"title", "speakers", "short", "decisions", "tasks", "open_questions"})
        self.assertEqual(self.summary()["title"], "Release planning")
        document = (self.folder / "meeting.md").read_text(encoding="utf-8")
        self.assertIn("# Release planning", document)
        self.assertIn("**Иван, мл.**", document)

        [recognition] = self.service.of("/v1/audio/transcriptions")
        self.assertEqual(recognition["fields"]["response_format"], ["verbose_json"])
        self.assertEqual(recognition["fields"]["timestamp_granularities[]"], ["segment", "word"])
        self.assertEqual(recognition["fields"]["language"], ["en"])
        self.assertEqual(recognition["fields"]["prompt"], ["Релиз, Kubernetes"])
        self.assertEqual(recognition["file_type"], "audio/mp4")
        self.assertGreater(recognition["file_size"], 1000)
        self.assertEqual(recognition["authorization"], f"Bearer {self.key}")
        [chat] = self.service.of("/v1/chat/completions")
        self.assertEqual(chat["authorization"], f"Bearer {self.key}")
        self.assertEqual(chat["json"]["model"], "test-model")
        prompt = json.dumps(chat["json"]["messages"], ensure_ascii=False)
        self.assertIn("SPEAKER_00 is Иван, мл.", prompt)
        self.assertIn("Write every text in Russian", prompt)
        self.assertNoSecret(result)

    def test_the_key_stays_off_a_recognition_host_of_its_own(self):
        env = self.environment(OPENAI_BASE_URL=self.service.url.replace("127.0.0.1", "localhost") + "/v1")
        self.assertSucceeded(self.run_engine(speech(), env=env))
        self.assertIsNone(self.service.of("/v1/audio/transcriptions")[0]["authorization"])
        self.assertEqual(self.service.of("/v1/chat/completions")[0]["authorization"], f"Bearer {self.key}")

    def test_without_a_key_the_recognition_request_carries_none(self):
        env = self.environment(OPENAI_API_KEY=None)
        result = self.run_engine(speech(), "--no-summary", env=env)
        self.assertSucceeded(result)
        self.assertIsNone(self.service.of("/v1/audio/transcriptions")[0]["authorization"])
        self.assertNotIn("language", self.service.of("/v1/audio/transcriptions")[0]["fields"])

    def test_no_summary(self):
        result = self.run_engine(speech(), "--no-summary")
        self.assertSucceeded(result)
        self.assertEqual(result.stages, ["audio", "asr", "align", "diarize", "done"])
        self.assertEqual(self.service.of("/v1/chat/completions"), [])
        self.assertFalse((self.folder / "summary.json").exists())

    def test_speakers_from_the_call_timeline(self):
        (self.folder / "speakers.json").write_text(json.dumps({
            "speaking": [{"speaker": "Анна", "start": 1.1, "end": 2.5}],
            "selfMuted": [], "me": "Тест Тестов",
            "mic": [{"start": 0.05, "end": 0.95}], "call": [{"start": 1.1, "end": 2.5}],
        }), encoding="utf-8")
        result = self.run_engine(speech(), "--names", "Анна=Анна Петрова")
        self.assertSucceeded(result)
        self.assertEqual([s["speaker"] for s in self.segments()], ["Тест Тестов", "Анна"])
        prompt = json.dumps(self.service.of("/v1/chat/completions")[0]["json"], ensure_ascii=False)
        self.assertIn("Анна: Let us plan the release.", prompt)
        self.assertIn("Анна is Анна Петрова", prompt)

    def test_a_timeline_that_does_not_decode_is_passed_over(self):
        (self.folder / "speakers.json").write_text('{"speaking": []}', encoding="utf-8")
        result = self.run_engine(speech(), "--no-summary")
        self.assertSucceeded(result)
        self.assertEqual({s["speaker"] for s in self.segments()}, {"SPEAKER_00"})
        self.assertIn("speakers.json ignored", result.stderr)

    def test_speaker_marks_of_the_service(self):
        answer = {"text": "a b", "segments": [
            {"start": 0.0, "end": 1.0, "text": "First.", "speaker": "B"},
            {"start": 1.0, "end": 2.0, "text": "Second.", "speaker": "A"},
            {"start": 2.0, "end": 2.5, "text": "Third.", "speaker": "B"}]}
        self.service.transcription = Reply(200, answer)
        self.assertSucceeded(self.run_engine(speech(), "--no-summary"))
        self.assertEqual([s["speaker"] for s in self.segments()], ["SPEAKER_00", "SPEAKER_01", "SPEAKER_00"])
        self.assertEqual(self.segments()[0]["words"], [])

    def test_a_recording_without_speech_is_no_failure(self):
        self.service.transcription = Reply(200, {"text": "", "segments": [], "words": []})
        result = self.run_engine(silence())
        self.assertSucceeded(result)
        self.assertEqual(self.segments(), [])
        self.assertEqual(self.service.of("/v1/chat/completions"), [])
        self.assertTrue((self.folder / "audio.m4a").exists())

    def test_a_long_recording_goes_in_pieces(self):
        result = self.run_engine(silence(70), "--no-summary", env=self.environment(SCRIBE_PIECE_SECONDS="30"))
        self.assertSucceeded(result)
        self.assertEqual(len(self.service.of("/v1/audio/transcriptions")), 3)
        asr = [p for stage, p in result.progress if stage == "asr"]
        self.assertEqual(asr, [0, 0.333, 0.667, 1])
        starts = [s["start"] for s in self.segments()]
        self.assertEqual(len(starts), 6)
        self.assertAlmostEqual(starts[2], 30.0, delta=1.0)
        self.assertAlmostEqual(starts[4], 60.0, delta=1.0)
        self.assertEqual(starts, sorted(starts))

    def test_a_passing_server_error_is_tried_again(self):
        self.service.transcription = lambda n: Reply(503, {"error": {"message": "busy"}}) if n == 0 else Reply(
            200, {"text": "Hi.", "segments": [{"start": 0, "end": 1, "text": "Hi."}]})
        result = self.run_engine(speech(), "--no-summary", env=self.environment(SCRIBE_HTTP_RETRIES="1"))
        self.assertSucceeded(result)
        self.assertEqual(len(self.service.of("/v1/audio/transcriptions")), 2)

    def test_paths_reach_ffmpeg_as_they_are(self):
        folder = self.root / "odd $(touch pwned) 'quoted' ;"
        folder.mkdir()
        source = folder / "-call; rm -rf x.m4a"
        source.write_bytes(speech().read_bytes())
        self.folder = folder / "meeting `id`"
        self.folder.mkdir()
        self.assertSucceeded(self.run_engine(source, "--no-summary"))
        self.assertFalse((self.root / "pwned").exists())

    def test_a_transcript_put_aside_is_recognised_anew(self):
        # What the application does before «Расшифровать заново»: the transcript it cannot read
        # goes aside, and the run that follows recognises the recording again.
        self.assertSucceeded(self.run_engine(speech(), "--no-summary"))
        aside = self.folder / "segments.unreadable.json"
        (self.folder / "segments.json").rename(aside)
        before = aside.read_bytes()
        self.service.transcription = Reply(200, {"text": "Other.", "segments": [{"start": 0, "end": 1, "text": "Other."}]})
        self.assertSucceeded(self.run_engine(speech()))
        self.assertEqual([s["text"] for s in self.segments()], ["Other."])
        self.assertEqual(len(self.service.of("/v1/audio/transcriptions")), 2)
        self.assertEqual(aside.read_bytes(), before)

    def test_a_run_without_a_summary_keeps_that_of_an_earlier_run(self):
        self.assertSucceeded(self.run_engine(speech()))
        earlier = (self.folder / "summary.json").read_bytes()
        (self.folder / "segments.json").unlink()
        self.assertSucceeded(self.run_engine(speech(), "--no-summary"))
        self.assertEqual(len(self.service.of("/v1/audio/transcriptions")), 2)
        self.assertEqual((self.folder / "summary.json").read_bytes(), earlier)
        self.assertIn("# Release planning", (self.folder / "meeting.md").read_text(encoding="utf-8"))

    def test_a_failed_run_keeps_the_earlier_summary(self):
        self.assertSucceeded(self.run_engine(speech()))
        earlier = (self.folder / "summary.json").read_bytes()
        (self.folder / "segments.json").unlink()
        self.service.transcription = Reply(500, {"error": {"message": "down"}})
        result = self.run_engine(speech(), "--no-summary")
        self.assertNotEqual(result.code, 0)
        self.assertEqual((self.folder / "summary.json").read_bytes(), earlier)

    def test_a_failed_summary_keeps_the_transcript_but_marks_nothing_done(self):
        self.service.chat = Reply(200, chat_answer("I cannot summarise this."))
        result = self.run_engine(speech())
        self.assertFailedWith(result, "bad_summary_answer")
        self.assertTrue((self.folder / "segments.json").exists())
        self.assertFalse((self.folder / "summary.json").exists())

    def test_a_summary_without_json_mode_is_asked_again(self):
        self.service.chat = lambda n: Reply(400, {"error": {"message": "response_format is not supported"}}) \
            if n == 0 else Reply(200, chat_answer('{"title": "T", "short": ["x"]}'))
        self.assertSucceeded(self.run_engine(speech()))
        first, second = self.service.of("/v1/chat/completions")
        self.assertIn("response_format", first["json"])
        self.assertNotIn("response_format", second["json"])
        self.assertEqual(self.summary()["decisions"], [])

    def test_a_terminated_run_leaves_nothing_behind(self):
        self.service.transcription = Reply(200, {"text": ""}, delay=5)
        command = [sys.executable, "scribe.py", str(speech()), "--out", str(self.folder)]
        process = subprocess.Popen(command, cwd=ENGINE, env=self.environment(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        for line in process.stdout:
            if '"asr"' in line:
                break
        time.sleep(0.3)
        process.terminate()
        process.communicate(timeout=20)
        self.assertEqual(process.returncode, 143)
        self.assertEqual(list(self.folder.iterdir()), [])

    def test_a_killed_run_leaves_its_work_folder_to_the_next(self):
        # The work folder holds a copy of the recording: while its run lives the run holds it, so
        # that Talvoren's sweep of leftovers passes it over; once the run is killed nobody holds
        # it, and the next run over the meeting deletes it before it begins.
        answer = threading.Event()
        self.service.transcription = Reply(200, {"text": ""}, after=answer.is_set)
        self.addCleanup(answer.set)
        command = [sys.executable, "scribe.py", str(speech()), "--out", str(self.folder)]
        process = subprocess.Popen(command, cwd=ENGINE, env=self.environment(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        for line in process.stdout:
            if '"asr"' in line:
                break
        [work] = [p for p in self.folder.iterdir() if p.name.startswith(".scribe-work-")]
        lock = os.open(work / "lock", os.O_RDONLY)
        self.addCleanup(os.close, lock)
        with self.assertRaises(BlockingIOError):
            fcntl.flock(lock, fcntl.LOCK_SH | fcntl.LOCK_NB)
        process.kill()
        process.communicate(timeout=20)
        answer.set()
        fcntl.flock(lock, fcntl.LOCK_SH | fcntl.LOCK_NB)
        fcntl.flock(lock, fcntl.LOCK_UN)
        self.assertTrue((work / "lock").exists())

        # A folder of the person's own that only looks like one stays.
        mine = self.folder / ".scribe-work-notes"
        mine.mkdir()
        (mine / "kept").write_text("мои", encoding="utf-8")
        self.service.transcription = Reply(200, {"text": ""})
        self.assertSucceeded(self.run_engine(speech()))
        self.assertEqual([p.name for p in self.folder.iterdir() if p.name.startswith(".")], [mine.name])
        self.assertEqual((mine / "kept").read_text(encoding="utf-8"), "мои")

    def test_keys_echoed_by_a_service_are_masked(self):
        self.service.chat = Reply(400, {"error": {"message": f"bad request from Bearer {self.key}", "code": "x"}})
        result = self.run_engine(speech())
        self.assertNotEqual(result.code, 0)
        self.assertIn("Сервис резюме ответил HTTP 400", result.last_error_line)
        self.assertNoSecret(result)


if __name__ == "__main__":
    unittest.main()
