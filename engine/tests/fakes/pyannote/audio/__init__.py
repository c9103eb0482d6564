"""Stand-in for pyannote.audio in the engine's tests: Pipeline.from_pretrained and a pipeline
call with the 4.x output shape.

FAKE_PYANNOTE chooses a behaviour ("ok", "gated", "none", "offline"); FAKE_PYANNOTE_TURNS may
hold JSON [[start, end, label], …]; FAKE_RECORD names a file that gets one JSON line per call.
"""

import json
import os

DEFAULT = [[0.0, 1.05, "SPEAKER_03"], [1.05, 2.6, "SPEAKER_01"]]


def record(call, **details):
    path = os.environ.get("FAKE_RECORD")
    if path:
        with open(path, "a", encoding="utf-8") as stream:
            stream.write(json.dumps({"call": call, **details}) + "\n")


class GatedRepoError(Exception):
    pass


class Segment:
    def __init__(self, start, end):
        self.start, self.end = start, end


class Annotation:
    def __init__(self, turns):
        self.turns = turns

    def itertracks(self, yield_label=False):
        for n, (start, end, label) in enumerate(self.turns):
            yield Segment(start, end), n, label


class DiarizeOutput:
    def __init__(self, turns):
        self.speaker_diarization = Annotation(turns)
        self.exclusive_speaker_diarization = Annotation(turns)


class Pipeline:
    @classmethod
    def from_pretrained(cls, checkpoint, token=None, **options):
        record("from_pretrained", checkpoint=str(checkpoint), token=token)
        mode = os.environ.get("FAKE_PYANNOTE", "ok")
        if mode == "gated":
            raise GatedRepoError("Cannot access gated repo for url https://huggingface.co/"
                                 "pyannote/speaker-diarization-community-1/resolve/main/config.yaml")
        if mode == "offline":
            raise OSError("We couldn't connect to 'https://huggingface.co' to load this file")
        if mode == "none":
            return None
        return cls()

    def __call__(self, audio, hook=None):
        record("diarize", audio=audio if isinstance(audio, str) else "in memory")
        if hook:
            hook("segmentation", None, total=2, completed=1)
            hook("embeddings", None, total=2, completed=2)
        return DiarizeOutput(json.loads(os.environ.get("FAKE_PYANNOTE_TURNS") or json.dumps(DEFAULT)))
