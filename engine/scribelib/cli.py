"""One run of the engine over one recording, as the application starts it:

    scribe.py <source> --out <folder> [--names <label=name,…>] [--no-summary] [--glossary <path>]

Standard output carries only progress lines, one JSON object each ({"stage", "progress"}),
through the stages audio, asr, align, diarize, summary and then done. Standard error carries
notes, and on failure ends with the one line that says why. Results go into the meeting
folder in this order: audio.m4a, segments.json, summary.json, meeting.md, the last one marking
the meeting processed; a run that fails never leaves a meeting.md of its own results.

A meeting folder that already holds a transcript keeps it: the application writes the person's
corrections, merges and names into segments.json, so a run there neither recognises nor writes
it (nor audio.m4a) again, and only summarises it (stage summary) and writes meeting.md. A run
that writes no summary, for whatever reason, leaves the summary.json that is there as it is.
"""

from __future__ import annotations

import json
import os
import signal
import sys
import traceback
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

from . import audio as audio_stage
from . import cloud, document, local, speakers, summary, transcript, web
from .failures import EngineFailure, fail, from_os_error, one_line, redact
from .files import WorkFolder, clear_leftovers, place, write_atomic
from .glossary import Glossary

# Share of the speech the call's timeline must account for before no acoustic diarization runs.
TIMELINE_ENOUGH = 0.85


@dataclass
class Arguments:
    source: str
    out: str
    names: Optional[str] = None
    summary: bool = True
    glossary: Optional[str] = None


def _usage(why: str) -> EngineFailure:
    return EngineFailure(f"Неверный вызов движка: {why}",
                         ["usage: scribe.py <source> --out <folder> [--names <label=name,…>] "
                          "[--no-summary] [--glossary <path>]"])


def parse_arguments(argv: list[str]) -> Arguments:
    """By hand rather than argparse: a value such as a name list may begin with "-"."""
    positional: list[str] = []
    values: dict[str, str] = {}
    with_summary = True
    i = 0
    while i < len(argv):
        arg = argv[i]
        name, equals, inline = arg.partition("=")
        if name in ("--out", "--names", "--glossary"):
            if equals:
                values[name] = inline
                i += 1
            elif i + 1 < len(argv):
                values[name] = argv[i + 1]
                i += 2
            else:
                raise _usage(f"{name} needs a value")
            continue
        if arg == "--no-summary":
            with_summary = False
        elif arg == "--":
            positional.extend(argv[i + 1:])
            break
        elif arg.startswith("--"):
            raise _usage(f"unknown option {arg}")
        else:
            positional.append(arg)
        i += 1
    if len(positional) != 1:
        raise _usage("one recording expected")
    if not values.get("--out"):
        raise _usage("--out is missing")
    return Arguments(positional[0], values["--out"], values.get("--names"), with_summary,
                     values.get("--glossary") or None)


def language_code(value: Optional[str]) -> Optional[str]:
    value = (value or "").strip().lower()
    if not value or value == "auto":
        return None
    return value.replace("_", "-").split("-")[0] or None


class Reporter:
    """Progress lines on standard output; notes and the failure line on standard error,
    with every secret masked."""

    def __init__(self, secrets: list[str]):
        self.secrets = [s for s in secrets if s]
        self._last = ""

    def progress(self, stage: str, value: float) -> None:
        line = json.dumps({"stage": stage, "progress": round(min(1.0, max(0.0, value)), 3)})
        if line == self._last:
            return
        self._last = line
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def note(self, text: str) -> None:
        sys.stderr.write(redact(text, self.secrets) + "\n")
        sys.stderr.flush()

    def failed(self, failure: EngineFailure) -> None:
        for detail in failure.details:
            self.note(one_line(detail, 2000))
        self.note(one_line(failure.line, 2000))


def identify_speakers(segments: list[transcript.Segment], folder: Path, asr: str, wav: Path,
                      token: Optional[str], progress: Callable[[float], None],
                      note: Callable[[str], None]) -> list[transcript.Segment]:
    timeline, why = speakers.read_timeline(folder / "speakers.json")
    if why:
        note(why)
    named = speakers.timeline_voices(timeline) if timeline else []
    acoustic: list[speakers.Voice] = []
    if segments and (not named or speakers.coverage(segments, named) < TIMELINE_ENOUGH):
        acoustic = speakers.hinted_voices(segments)
        if not acoustic and asr == "local":
            turns = local.diarize(wav, token, progress, note)
            acoustic = speakers.acoustic_voices(turns or [])
    return speakers.assign(segments, named, acoustic)


def run(args: Arguments, env: dict[str, str], report: Reporter) -> None:
    folder = Path(args.out)
    if not folder.is_dir():
        raise fail("missing_folder", f"meeting folder: {folder}")
    settings = summary.Settings.from_env(env) if args.summary else None
    # Whichever way this run goes, what a killed run left here goes first.
    clear_leftovers(folder)
    kept = transcript.read_kept(folder / "segments.json")
    if kept is not None:
        summarise_kept(args, folder, kept, settings, report)
    else:
        transcribe(args, env, folder, settings, report)


def summarise_kept(args: Arguments, folder: Path, segments: list[transcript.Segment],
                   settings: Optional[summary.Settings], report: Reporter) -> None:
    """The transcript in the folder summarised as it stands; segments.json is only read."""
    report.note(f"segments.json kept as it is ({len(segments)} segments): nothing is recognised")
    labels = {s.speaker for s in segments if s.speaker}
    names = speakers.parse_names(args.names, labels)
    result = None
    if settings is not None and transcript.has_speech(segments):
        report.progress("summary", 0)
        result = summary.summarise(settings, segments, names, report.note)
        write_atomic(folder / "summary.json", json.dumps(result, ensure_ascii=False, indent=2).encode("utf-8"))
        report.progress("summary", 1)
    else:
        result = summary.read_earlier(folder / "summary.json", labels)
    write_atomic(folder / "meeting.md", document.render(args.source, segments, result, names).encode("utf-8"))
    report.progress("done", 1)


def transcribe(args: Arguments, env: dict[str, str], folder: Path, settings: Optional[summary.Settings],
               report: Reporter) -> None:
    asr = "local" if env.get("SCRIBE_ASR", "").strip().lower() == "local" else "cloud"
    language = language_code(env.get("SCRIBE_LANGUAGE"))
    glossary = Glossary.load(args.glossary)
    stage = report.progress

    held = WorkFolder(folder)
    work = held.path
    recognition: Optional[cloud.Recognition] = None
    try:
        if asr == "cloud":
            # Begun before the audio, so that a long recording's first pieces go out while the
            # rest is still being decoded.
            base = env.get("TALVOREN_CLOUD_URL", "").strip()
            key = web.recognition_key(base, env.get("OPENAI_BASE_URL") or summary.DEFAULT_BASE,
                                      env.get("OPENAI_API_KEY"))
            recognition = cloud.Recognition(work, base, key, language, glossary.prompt(), report.note)

        stage("audio", 0)
        sound = audio_stage.prepare(args.source, work, recognition.follow if recognition else None)
        stage("audio", 1)

        stage("asr", 0)
        segments: list[transcript.Segment] = []
        if sound.duration >= 0.05:
            if recognition:
                segments = recognition.transcribe(sound, lambda p: stage("asr", p))
            else:
                segments = local.transcribe(sound.wav, sound.duration, language, glossary.prompt(),
                                            lambda p: stage("asr", p))
        stage("asr", 1)

        stage("align", 0)
        segments = transcript.tidy(segments, sound.duration)
        glossary.apply(segments)
        stage("align", 1)

        stage("diarize", 0)
        segments = identify_speakers(segments, folder, asr, sound.wav, env.get("HF_TOKEN") or None,
                                     lambda p: stage("diarize", p), report.note)
        stage("diarize", 1)
        names = speakers.parse_names(args.names, {s.speaker for s in segments if s.speaker})

        # From here the folder holds this run's results, which are not complete until
        # meeting.md is written again.
        (folder / "meeting.md").unlink(missing_ok=True)
        place(sound.playback, folder / "audio.m4a")
        write_atomic(folder / "segments.json", transcript.to_json(segments))

        result = None
        if settings is not None and transcript.has_speech(segments):
            stage("summary", 0)
            result = summary.summarise(settings, segments, names, report.note)
            write_atomic(folder / "summary.json",
                         json.dumps(result, ensure_ascii=False, indent=2).encode("utf-8"))
            stage("summary", 1)
        else:
            result = summary.read_earlier(folder / "summary.json",
                                          {s.speaker for s in segments if s.speaker})

        write_atomic(folder / "meeting.md",
                     document.render(args.source, segments, result, names).encode("utf-8"))
        stage("done", 1)
    finally:
        if recognition:
            recognition.stop()
        held.remove()


def _terminated(signum, frame):
    # Unwinds through the clean-up of the work folder; a running ffmpeg is killed on the way.
    raise SystemExit(128 + signum)


def main(argv: Optional[list[str]] = None) -> int:
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(encoding="utf-8", errors="replace")
        except (AttributeError, ValueError):
            pass
    signal.signal(signal.SIGTERM, _terminated)
    env = dict(os.environ)
    report = Reporter([env.get("OPENAI_API_KEY", ""), env.get("HF_TOKEN", "")])
    try:
        run(parse_arguments(sys.argv[1:] if argv is None else argv), env, report)
        return 0
    except EngineFailure as failure:
        report.failed(failure)
    except MemoryError:
        report.failed(fail("out_of_memory"))
    except KeyboardInterrupt:
        report.note("stopped")
        return 130
    except Exception as error:
        known = from_os_error(error) if isinstance(error, OSError) else None
        if known is None:
            report.note("".join(traceback.format_exception(error)).rstrip())
            known = EngineFailure(f"{type(error).__name__}: {error}")
        report.failed(known)
    return 1
