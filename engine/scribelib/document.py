"""`meeting.md`: the engine's readable record of a processed meeting, written last.

The application only tests that it exists; people and other tools read it, so it names
speakers by the names the user gave, then by the call's names, and falls back to the labels.
"""

from __future__ import annotations

import os
from typing import Any, Optional

from .summary import clock
from .transcript import Segment


def _speaker(label: Optional[str], names: dict[str, str]) -> str:
    if not label:
        return "Спикер"
    name = names.get(label, "").strip()
    if name:
        return name
    if label.startswith("SPEAKER_") and label[8:].isdigit():
        return f"Спикер {int(label[8:]) + 1}"
    return label


def _plain(text: str) -> str:
    """One line of Markdown text that cannot open a heading, list or HTML block of its own."""
    text = " ".join(text.split())
    return text.replace("<", "&lt;")


def render(source: str, segments: list[Segment], summary: Optional[dict[str, Any]], names: dict[str, str]) -> str:
    title = summary["title"] if summary else os.path.splitext(os.path.basename(source))[0]
    out = [f"# {_plain(title)}", ""]
    if summary:
        sections = [("Коротко", summary["short"]), ("Решения", summary["decisions"])]
        for heading, points in sections:
            if points:
                out += [f"## {heading}", ""] + [f"- {_plain(p)}" for p in points] + [""]
        if summary["tasks"]:
            out += ["## Задачи", ""]
            for task in summary["tasks"]:
                who = _speaker(task["who"], names) if task["who"] else ""
                line = f"- [ ] {_plain(task['what'])}"
                if who:
                    line += f" — {_plain(who)}"
                if task.get("due"):
                    line += f" (срок: {_plain(task['due'])})"
                out.append(line)
            out.append("")
        if summary["open_questions"]:
            out += ["## Открытые вопросы", ""] + [f"- {_plain(q)}" for q in summary["open_questions"]] + [""]
    out += ["## Стенограмма", ""]
    if not segments:
        out += ["_Речи в записи нет._", ""]
    previous = object()
    for seg in segments:
        if seg.speaker != previous:
            out += [f"**{_plain(_speaker(seg.speaker, names))}** [{clock(seg.start)}]", ""]
            previous = seg.speaker
        out += [_plain(seg.text), ""]
    return "\n".join(out).rstrip("\n") + "\n"
