"""Runs of scribe.py with recognition on this computer, against stand-ins for faster-whisper
and pyannote.audio put on the module path."""

import json
import unittest

from .support import FAKES, EngineCase, speech


class LocalCase(EngineCase):
    def setUp(self):
        super().setUp()
        self.record = self.root / "calls.jsonl"

    def environment(self, **changes):
        base = {"SCRIBE_ASR": "local", "PYTHONPATH": str(FAKES), "FAKE_RECORD": str(self.record),
                "HF_TOKEN": "hf_secret_token_123"}
        base.update(changes)
        return super().environment(**base)

    def calls(self, name):
        if not self.record.exists():
            return []
        lines = [json.loads(line) for line in self.record.read_text(encoding="utf-8").splitlines()]
        return [line for line in lines if line["call"] == name]


class LocalRun(LocalCase):
    def test_recognition_and_diarization(self):
        glossary = self.root / "glossary.txt"
        glossary.write_text("Релиз ← release\n", encoding="utf-8")
        result = self.run_engine(speech(), "--glossary", str(glossary), env=self.environment(SCRIBE_LANGUAGE="en-GB"))
        self.assertSucceeded(result)
        self.assertEqual(result.stages, ["audio", "asr", "align", "diarize", "summary", "done"])
        self.assertIn(("diarize", 0.5), result.progress)
        self.assertIn(("asr", round(1.0 / 2.6, 3)), result.progress)
        segments = self.segments()
        self.assertEqual([(s["speaker"], s["text"]) for s in segments],
                         [("SPEAKER_00", "Hello everyone."), ("SPEAKER_01", "Let us plan the Релиз.")])
        self.assertEqual([w["word"] for w in segments[1]["words"]], ["Let", "us", "plan", "the", "Релиз."])
        [transcribe] = self.calls("transcribe")
        self.assertEqual(transcribe["language"], "en")
        self.assertEqual(transcribe["initial_prompt"], "Релиз")
        self.assertTrue(transcribe["word_timestamps"])
        self.assertTrue(transcribe["audio"].endswith("input.wav"))
        [load] = self.calls("from_pretrained")
        self.assertEqual(load["checkpoint"], "pyannote/speaker-diarization-community-1")
        self.assertEqual(load["token"], "hf_secret_token_123")
        self.assertEqual(self.service.of("/v1/audio/transcriptions"), [])
        self.assertNoSecret(result, "hf_secret_token_123")

    def test_a_timeline_that_names_everyone_needs_no_diarization(self):
        (self.folder / "speakers.json").write_text(json.dumps({
            "speaking": [{"speaker": "Анна", "start": 1.0, "end": 2.6}], "selfMuted": [],
            "me": "Я", "mic": [{"start": 0.0, "end": 1.0}], "call": []}), encoding="utf-8")
        self.assertSucceeded(self.run_engine(speech(), "--no-summary"))
        self.assertEqual([s["speaker"] for s in self.segments()], ["Я", "Анна"])
        self.assertEqual(self.calls("from_pretrained"), [])

    def test_without_token_or_model_speakers_are_not_told_apart(self):
        result = self.run_engine(speech(), "--no-summary", env=self.environment(HF_TOKEN=None))
        self.assertSucceeded(result)
        self.assertEqual({s["speaker"] for s in self.segments()}, {"SPEAKER_00"})
        self.assertEqual(self.calls("from_pretrained"), [])
        self.assertIn("no Hugging Face token", result.stderr)

    def test_a_cached_model_is_used_without_a_token(self):
        snapshot = self.home / ".cache/huggingface/hub/models--pyannote--speaker-diarization-community-1/snapshots/abc"
        snapshot.mkdir(parents=True)
        (snapshot / "config.yaml").write_text("pipeline: {}\n")
        self.assertSucceeded(self.run_engine(speech(), "--no-summary", env=self.environment(HF_TOKEN=None)))
        [load] = self.calls("from_pretrained")
        self.assertIsNone(load["token"])
        self.assertEqual(len({s["speaker"] for s in self.segments()}), 2)

    def test_without_pyannote_the_transcript_still_comes(self):
        only = self.root / "only-whisper"
        only.mkdir()
        (only / "faster_whisper").symlink_to(FAKES / "faster_whisper", target_is_directory=True)
        env = self.environment(PYTHONPATH=str(only))
        result = self.run_engine(speech(), "--no-summary", env=env)
        self.assertSucceeded(result)
        self.assertIn("pyannote.audio is not installed", result.stderr)


class LocalFailures(LocalCase):
    def test_gated_speaker_model(self):
        self.assertFailedWith(self.run_engine(speech(), env=self.environment(FAKE_PYANNOTE="gated")), "speaker_model")

    def test_speaker_model_refused_without_an_error(self):
        self.assertFailedWith(self.run_engine(speech(), env=self.environment(FAKE_PYANNOTE="none")), "speaker_model")

    def test_speaker_model_unreachable(self):
        self.assertFailedWith(self.run_engine(speech(), env=self.environment(FAKE_PYANNOTE="offline")),
                              "model_network")

    def test_speech_model_unreachable(self):
        self.assertFailedWith(self.run_engine(speech(), env=self.environment(FAKE_WHISPER="offline")),
                              "model_network")

    def test_out_of_memory(self):
        self.assertFailedWith(self.run_engine(speech(), env=self.environment(FAKE_WHISPER="memory")),
                              "out_of_memory")

    def test_packages_missing(self):
        result = self.run_engine(speech(), env=self.environment(PYTHONPATH=None))
        self.assertFailedWith(result, "no_local_packages")

    def test_recogniser_error_is_told_as_it_is(self):
        result = self.run_engine(speech(), env=self.environment(FAKE_WHISPER="broken"))
        self.assertNotEqual(result.code, 0)
        self.assertEqual(result.last_error_line, "Local recognition failed: RuntimeError: CUDA failed with error unknown")


if __name__ == "__main__":
    unittest.main()
