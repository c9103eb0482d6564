"""How fast the agent server answers over a large library.

    python3 benchmarks/bench_mcp.py [build folder] [meetings] [--against <an earlier server.py>]

Writes a library of 500 one-hour meetings into a temporary folder (transcripts of about 9,000
words with word times, as the engine writes them, summaries, notes for some, links to rooms),
starts mcp/server.py on it as an agent does and times, over its pipes, list_meetings and
search_meetings: for a word a few meetings hold, a word none holds (every transcript is looked
at), a word every meeting holds, and a phrase typed with е for ё. The server keeps nothing
between calls, so every call reads the files afresh (from the page cache: the files were just
written).

Goals on a laptop-class machine (medians): search_meetings under 1 s, list_meetings of the
50 newest under 0.5 s. Beside the time on the clock it prints the server's processor time, which
other work on a shared machine disturbs less, and at the end the most memory the server held.

With --against, an earlier copy of the server runs beside the current one on the same library
and the two answer each request in turn, so that a change shows as a ratio that the load of a
shared machine bends far less than the figures themselves.
"""

from __future__ import annotations

import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SERVER = ROOT / "mcp" / "server.py"
META = {"io.modelcontextprotocol/protocolVersion": "2026-07-28",
        "io.modelcontextprotocol/clientCapabilities": {}}
SEARCH_GOAL = 1.0
LIST_GOAL = 0.5
RUNS = 5

WORDS = (
    "да нет так вот это мы вы они она он я ты его её их нам вам уже ещё потом сейчас сегодня завтра вчера "
    "давайте можно нужно надо будет было есть нет хорошо отлично понятно согласен конечно наверное "
    "проект задача задачи срок сроки релиз версия сборка тест тесты клиент клиенты договор встреча "
    "команда план планы бюджет деньги счёт отчёт отчёты неделя месяц квартал год пятница понедельник "
    "сделать проверить посмотреть обсудить решить написать отправить созвониться договориться "
    "вопрос вопросы ответ проблема ошибка решение идея вариант варианты пример данные сервер база "
    "дизайн макет экран кнопка страница сайт приложение пользователь пользователи запуск продажи "
    "маркетинг поддержка документ документы презентация таблица цифры метрики рост результат "
    "и а но или если то что как когда где почему потому чтобы который которая которые все всё весь "
    "очень немного много мало больше меньше сразу быстро медленно вместе отдельно дальше ёлка ёжик"
).split()
TOPICS = ["Гиперион", "Аврора", "Полярис", "Вега", "Орион", "Титан", "Кассиопея", "Андромеда"]
RARE = "Гиперион"           # the topic of about one meeting in a hundred
PLATFORMS = ["https://telemost.yandex.ru/j/{}", "https://meet.google.com/{}", "https://zoom.us/j/{}", None]


def sentence(rng: random.Random, length: int) -> list[str]:
    words = rng.choices(WORDS, k=length)
    words[0] = words[0].capitalize()
    return words


SPANS = [0.25 + 0.03 * (i % 7) for i in range(64)]


def transcript(rng: random.Random, topic: str | None) -> list[dict]:
    """One hour of speech, three or four speakers, about 150 words a minute."""
    speakers = [f"SPEAKER_{n:02d}" for n in range(rng.choice((3, 4)))]
    pool = rng.choices(WORDS, k=12_000)
    items, t, speaker, used, index = [], 0.0, speakers[0], 0, 0
    mention = rng.randrange(700) if topic else -1
    while t < 3600:
        if rng.random() < 0.3:
            speaker = rng.choice(speakers)
        length = 6 + (index * 7) % 9
        words = pool[used:used + length] if used + length <= len(pool) else rng.choices(WORDS, k=length)
        used += length
        words[0] = words[0].capitalize()
        if index == mention:
            words.insert(length // 2, topic)
        timed, at = [], t
        for i, word in enumerate(words):
            span = SPANS[(index + i) % 64]
            timed.append({"word": word, "start": round(at, 3), "end": round(at + span, 3)})
            at += span + 0.05
        items.append({"start": round(t, 3), "end": round(at, 3), "text": " ".join(words) + ".",
                      "speaker": speaker, "words": timed})
        t = at + 0.2 + (index % 5) * 0.3
        index += 1
    return items


def write_library(root: Path, count: int) -> int:
    rng = random.Random(38)
    size = 0
    day = time.mktime((2025, 6, 30, 12, 0, 0, 0, 0, -1))
    for n in range(count):
        moment = time.localtime(day - n * 36 * 3600)
        name = time.strftime("Созвон %d.%m.%Y %H-%M-%S", moment)
        folder = root / name
        folder.mkdir()
        topic = RARE if n % 100 == 42 else rng.choice(TOPICS[1:])
        link = rng.choice(PLATFORMS)
        meta = {"source": f"/home/u/Записи/{name}.m4a",
                "addedAt": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(day - n * 36 * 3600 + 3700)),
                "names": {"SPEAKER_00": "Анна Петрова"}, "doneTasks": []}
        if link:
            meta["link"] = link.format(rng.randrange(10 ** 8))
        summary = {"title": f"Обсуждение: {topic}", "speakers": [],
                   "short": [" ".join(sentence(rng, 12)) for _ in range(4)],
                   "decisions": [" ".join(sentence(rng, 10)) for _ in range(3)],
                   "tasks": [{"who": "SPEAKER_01", "what": " ".join(sentence(rng, 8)), "due": "пятница"}],
                   "open_questions": [" ".join(sentence(rng, 9))]}
        files = {
            "meta.json": json.dumps(meta, ensure_ascii=False, indent=2),
            "summary.json": json.dumps(summary, ensure_ascii=False, indent=2),
            "segments.json": json.dumps(transcript(rng, topic if topic == RARE else None),
                                        ensure_ascii=False, separators=(",", ":")),
            "meeting.md": "# Встреча\n",
        }
        if n % 3 == 0:
            files["notes.md"] = " ".join(sentence(rng, 40)) + "\n"
        for file_name, text in files.items():
            data = text.encode("utf-8")
            (folder / file_name).write_bytes(data)
            size += len(data)
    return size


class Server:
    def __init__(self, root: Path, script: Path, name: str):
        self.name = name
        self.process = subprocess.Popen([sys.executable, str(script), str(root)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.cpu = 0.0

    def processor_time(self) -> float:
        """The server's own processor time so far, which other work on a shared machine
        disturbs far less than the time on the clock."""
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def call(self, tool: str, arguments: dict) -> tuple[float, dict]:
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": "tools/call",
                   "params": {"name": tool, "arguments": arguments, "_meta": META}}
        cpu = self.processor_time()
        started = time.perf_counter()
        self.process.stdin.write(json.dumps(message).encode() + b"\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        elapsed = time.perf_counter() - started
        self.cpu = self.processor_time() - cpu
        result = reply["result"]
        if result["isError"]:
            raise SystemExit(f"{tool} failed: {result['content'][0]['text']}")
        return elapsed, result["structuredContent"]

    def peak_memory(self) -> int:
        """The most resident memory the server has held, in bytes."""
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
        return 0

    def close(self) -> None:
        self.process.stdin.close()
        self.process.wait(timeout=30)


def measure(servers: list[Server], label: str, tool: str, arguments: dict, goal: float | None, describe) -> bool:
    """Times the call on every server, the servers taking turns; the goal is the first one's."""
    for server in servers:
        server.call(tool, arguments)  # the first call pays for the interpreter's own warm-up
    times = {server.name: [] for server in servers}
    cpu = {server.name: [] for server in servers}
    results = {}
    for _ in range(RUNS):
        for server in servers:
            elapsed, results[server.name] = server.call(tool, arguments)
            times[server.name].append(elapsed)
            cpu[server.name].append(server.cpu)
    current = servers[0].name
    met = goal is None or statistics.median(times[current]) < goal
    for server in servers:
        name = server.name
        median, worst = statistics.median(times[name]), max(times[name])
        if name == current:
            verdict = f"goal < {goal * 1000:.0f} ms: {'met' if met else 'MISSED'}" if goal else "no goal"
        else:
            verdict = f"now takes {statistics.median(times[current]) / median:.2f} of it"
        print(f"{label:<44} {name:<7} median {median * 1000:6.0f} ms, worst {worst * 1000:6.0f} ms, "
              f"processor {statistics.median(cpu[name]) * 1000:5.0f} ms  ({verdict})  {describe(results[name])}")
    return met


def main() -> int:
    arguments = sys.argv[1:]
    against = None
    if "--against" in arguments:
        at = arguments.index("--against")
        against = Path(arguments[at + 1]).resolve()
        del arguments[at:at + 2]
    count = int(arguments[1]) if len(arguments) > 1 else 500
    with tempfile.TemporaryDirectory(prefix="talvoren-bench-mcp-") as base:
        root = Path(base)
        started = time.perf_counter()
        size = write_library(root, count)
        print(f"library: {count} one-hour meetings, {size / 2 ** 20:.0f} MiB, written in "
              f"{time.perf_counter() - started:.1f} s")
        servers = [Server(root, SERVER, "now")]
        if against is not None:
            servers.append(Server(root, against, "before"))
            print(f"before: {against}")
        met = True
        found = lambda r: f"{len(r['meetings'])} meetings found"
        met &= measure(servers, "list_meetings (50 newest)", "list_meetings", {}, LIST_GOAL,
                       lambda r: f"{r['total']} meetings, {len(r['meetings'])} listed")
        met &= measure(servers, "list_meetings (200 of a date range)", "list_meetings",
                       {"since": "2024-01-01", "until": "2025-06-30", "limit": 200}, None,
                       lambda r: f"{r['total']} in range, {len(r['meetings'])} listed")
        met &= measure(servers, f"search_meetings, a rare word ({RARE})", "search_meetings",
                       {"query": RARE.lower()}, SEARCH_GOAL, found)
        met &= measure(servers, "search_meetings, a word no meeting holds", "search_meetings",
                       {"query": "квазар"}, SEARCH_GOAL, found)
        met &= measure(servers, "search_meetings, a word every meeting holds", "search_meetings",
                       {"query": "бюджет", "limit": 50}, SEARCH_GOAL, found)
        met &= measure(servers, "search_meetings, ё typed as е", "search_meetings",
                       {"query": "елка ежик"}, SEARCH_GOAL, found)
        for server in servers:
            print(f"most memory held: {server.name:<7} {server.peak_memory() / 2 ** 20:.0f} MiB")
            server.close()
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
