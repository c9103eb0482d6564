"""Recognition and diarization on this computer, with the packages of the "local" extra:
faster-whisper for speech and pyannote.audio's community speaker-diarization pipeline.

Both are imported only here and only when needed, so the rest of the engine runs on the
standard library alone. Their errors are turned into the engine's failure lines: no access to
the gated speaker model, no network while a model downloads, memory.
"""

from __future__ import annotations

import errno
import os
from pathlib import Path
from typing import Any, Callable, Optional

from .failures import EngineFailure, fail, one_line
from .transcript import Segment, Word

ENGINE = Path(__file__).resolve().parent.parent
DIARIZATION_MODEL = "pyannote/speaker-diarization-community-1"
WHISPER_MODEL = "large-v3-turbo"


def _load_whisper():
    try:
        from faster_whisper import WhisperModel
    except ImportError as error:
        raise fail("no_local_packages", f"faster-whisper: {error}") from None
    return WhisperModel


def _whisper_source() -> str:
    own = ENGINE / "whisper"
    if own.exists():
        return str(own)
    return os.environ.get("SCRIBE_WHISPER_MODEL") or WHISPER_MODEL


def transcribe(wav: Path, duration: float, language: Optional[str], prompt: str,
               progress: Callable[[float], None]) -> list[Segment]:
    WhisperModel = _load_whisper()
    try:
        model = WhisperModel(_whisper_source(), device=os.environ.get("SCRIBE_DEVICE", "auto"),
                             compute_type=os.environ.get("SCRIBE_COMPUTE_TYPE", "default"))
        pieces, info = model.transcribe(str(wav), language=language, initial_prompt=prompt or None,
                                        word_timestamps=True, vad_filter=True)
        total = float(getattr(info, "duration", 0) or duration or 0)
        segments = []
        for piece in pieces:
            words = [Word(str(w.word), _num(w.start), _num(w.end)) for w in (getattr(piece, "words", None) or [])]
            segments.append(Segment(float(piece.start), float(piece.end), str(piece.text), words=words))
            if total > 0:
                progress(min(1.0, float(piece.end) / total))
        return segments
    except EngineFailure:
        raise
    except Exception as error:  # the recogniser's own failures, whatever their type
        raise _model_failure(error, "Local recognition failed") from None


def _num(value: Any) -> Optional[float]:
    try:
        return None if value is None else float(value)
    except (TypeError, ValueError):
        return None


def _error_text(error: BaseException) -> str:
    return f"{type(error).__name__}: {error}"


def _model_failure(error: BaseException, what: str) -> EngineFailure:
    if isinstance(error, MemoryError):
        return fail("out_of_memory", _error_text(error))
    if isinstance(error, OSError) and error.errno == errno.ENOSPC:
        return fail("no_space", _error_text(error))
    text = _error_text(error)
    lowered = text.lower()
    names = " ".join(cls.__name__.lower() for cls in type(error).__mro__)
    if ("connection" in names or "timeout" in names
            or any(mark in lowered for mark in ("offline", "connection", "connect to", "timed out"))):
        return fail("model_network", text)
    return EngineFailure(f"{what}: {one_line(text, 200)}", [text])


def hub_has_model(hub: Optional[Path] = None) -> bool:
    """Whether a usable snapshot of the speaker model is in the Hugging Face cache."""
    hub = hub or _hub_cache()
    snapshots = hub / ("models--" + DIARIZATION_MODEL.replace("/", "--")) / "snapshots"
    try:
        return any((entry / "config.yaml").is_file() for entry in snapshots.iterdir())
    except OSError:
        return False


def _hub_cache() -> Path:
    if os.environ.get("HF_HUB_CACHE"):
        return Path(os.environ["HF_HUB_CACHE"])
    if os.environ.get("HF_HOME"):
        return Path(os.environ["HF_HOME"]) / "hub"
    return Path.home() / ".cache" / "huggingface" / "hub"


def has_diarization_model() -> bool:
    return (ENGINE / "diarization").exists() or hub_has_model()


def _is_access_error(error: BaseException) -> bool:
    names = " ".join(cls.__name__.lower() for cls in type(error).__mro__)
    text = str(error).lower()
    status = getattr(getattr(error, "response", None), "status_code", None)
    return ("gated" in names or "gated" in text or "repositorynotfound" in names
            or status in (401, 403) or "401" in text or "403" in text
            or "unauthorized" in text or "forbidden" in text or ("access" in text and "token" in text))


def diarize(wav: Path, token: Optional[str], progress: Callable[[float], None],
            note: Callable[[str], None]) -> Optional[list[tuple[float, float, str]]]:
    """Speaker turns, or None when diarization is not possible here (no package, no model and
    no token to fetch it): the run then goes on without acoustic speakers."""
    try:
        from pyannote.audio import Pipeline
    except ImportError as error:
        note(f"speakers: pyannote.audio is not installed ({error}); speakers are not told apart")
        return None
    own = ENGINE / "diarization"
    source = str(own) if own.exists() else DIARIZATION_MODEL
    if not token and not has_diarization_model():
        note("speakers: no Hugging Face token and no speaker model on this computer; speakers are not told apart")
        return None
    try:
        try:
            pipeline = Pipeline.from_pretrained(source, token=token or None)
        except TypeError:
            pipeline = Pipeline.from_pretrained(source, use_auth_token=token or None)
    except Exception as error:
        if _is_access_error(error):
            raise fail("speaker_model", _error_text(error)) from None
        raise _model_failure(error, "Speaker model failed to load") from None
    if pipeline is None:
        # Older pyannote releases answer a refused download with None instead of an error.
        raise fail("speaker_model", "the speaker-diarization pipeline could not be loaded")

    def hook(step: str, artifact: Any = None, file: Any = None, total: Any = None, completed: Any = None) -> None:
        if total and completed is not None:
            try:
                progress(min(1.0, float(completed) / float(total)))
            except (TypeError, ValueError, ZeroDivisionError):
                pass

    try:
        output = pipeline(_pipeline_input(wav), hook=hook)
    except Exception as error:
        raise _model_failure(error, "Speaker diarization failed") from None
    annotation = (getattr(output, "exclusive_speaker_diarization", None)
                  or getattr(output, "speaker_diarization", None) or output)
    return [(float(turn.start), float(turn.end), str(label))
            for turn, _, label in annotation.itertracks(yield_label=True)]


def _pipeline_input(wav: Path) -> Any:
    """The audio in memory when torch is at hand, so the pipeline need not decode files itself."""
    try:
        import numpy
        import torch
    except ImportError:
        return str(wav)
    from .audio import RATE, read_samples
    samples = read_samples(wav)
    if samples is None:
        return str(wav)
    waveform = torch.from_numpy(numpy.frombuffer(samples.tobytes(), dtype=numpy.int16).astype(numpy.float32) / 32768.0)
    return {"waveform": waveform.unsqueeze(0), "sample_rate": RATE}
