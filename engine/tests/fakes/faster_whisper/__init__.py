"""Stand-in for faster-whisper in the engine's tests: the same calling surface, canned words.

FAKE_WHISPER chooses a behaviour ("ok", "offline", "memory", "broken"); FAKE_WHISPER_SEGMENTS
may hold JSON [[start, end, text, [[word, start, end], …]], …]; FAKE_RECORD names a file that
gets one JSON line per call.
"""

import json
import os

DEFAULT = [
    [0.0, 1.0, " Hello everyone.", [[" Hello", 0.1, 0.45], [" everyone.", 0.45, 0.9]]],
    [1.1, 2.5, " Let us plan the release.", [[" Let", 1.2, 1.35], [" us", 1.35, 1.5], [" plan", 1.5, 1.8],
                                              [" the", 1.8, 1.9], [" release.", 1.9, 2.4]]],
]


def record(call, **details):
    path = os.environ.get("FAKE_RECORD")
    if path:
        with open(path, "a", encoding="utf-8") as stream:
            stream.write(json.dumps({"call": call, **details}) + "\n")


class Word:
    def __init__(self, word, start, end):
        self.word, self.start, self.end, self.probability = word, start, end, 0.9


class Segment:
    def __init__(self, start, end, text, words):
        self.start, self.end, self.text = start, end, text
        self.words = [Word(*w) for w in words]


class TranscriptionInfo:
    def __init__(self, duration):
        self.duration, self.language = duration, "en"


class WhisperModel:
    def __init__(self, model_size_or_path, device="auto", compute_type="default", **options):
        record("model", model=str(model_size_or_path), device=device, compute_type=compute_type)
        mode = os.environ.get("FAKE_WHISPER", "ok")
        if mode == "offline":
            raise ConnectionError("Cannot reach the model hub to download the model")
        if mode == "memory":
            raise MemoryError()

    def transcribe(self, audio, language=None, initial_prompt=None, word_timestamps=False, vad_filter=False,
                   **options):
        record("transcribe", audio=str(audio), language=language, initial_prompt=initial_prompt,
               word_timestamps=word_timestamps, vad_filter=vad_filter)
        if os.environ.get("FAKE_WHISPER") == "broken":
            raise RuntimeError("CUDA failed with error unknown")
        data = json.loads(os.environ.get("FAKE_WHISPER_SEGMENTS") or json.dumps(DEFAULT))
        return (Segment(*item) for item in data), TranscriptionInfo(2.6)
