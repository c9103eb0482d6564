"""A stand-in for the two outside services, on 127.0.0.1 only: the speech-to-text endpoint
(POST /v1/audio/transcriptions, multipart) and chat completions (POST /v1/chat/completions).

Tests set its answers and read back what it received. Run as a program it serves the default
answers until stopped, writes its port to --port-file and one JSON line per request to --log
(the end-to-end test of the application uses it that way).
"""

from __future__ import annotations

import argparse
import email.parser
import email.policy
import json
import struct
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Any, Callable, Optional

# What the default answers say: the words of the test phrase, with plausible times.
PHRASE = "Hello everyone. Let us plan the release."
WORDS = [
    ("Hello", 0.10, 0.45), ("everyone", 0.45, 0.90),
    ("Let", 1.20, 1.35), ("us", 1.35, 1.50), ("plan", 1.50, 1.80), ("the", 1.80, 1.90), ("release", 1.90, 2.40),
]


def default_transcription() -> dict[str, Any]:
    return {
        "task": "transcribe",
        "language": "english",
        "duration": 2.6,
        "text": PHRASE,
        "segments": [
            {"id": 0, "start": 0.0, "end": 1.0, "text": " Hello everyone."},
            {"id": 1, "start": 1.1, "end": 2.5, "text": " Let us plan the release."},
        ],
        "words": [{"word": w, "start": s, "end": e} for w, s, e in WORDS],
    }


def default_summary() -> dict[str, Any]:
    return {
        "title": "Release planning",
        "speakers": [],
        "short": ["The team agreed to plan the release."],
        "decisions": ["Plan the release"],
        "tasks": [{"who": "Анна", "what": "Plan the release", "due": None}],
        "open_questions": [],
    }


def chat_answer(content: str) -> dict[str, Any]:
    return {
        "id": "chatcmpl-test",
        "object": "chat.completion",
        "choices": [{"index": 0, "message": {"role": "assistant", "content": content}, "finish_reason": "stop"}],
    }


class Reply:
    def __init__(self, status: int = 200, body: Any = None, delay: float = 0.0,
                 after: Optional[Callable[[], bool]] = None):
        self.status, self.body, self.delay = status, body, delay
        # Held back until this says so (other answers have gone out first), at most AFTER_SECONDS.
        self.after = after


AFTER_SECONDS = 30


class ByRequest:
    """A reply chosen from what the request carried (its record), for answers that must not
    depend on the order in which requests arrive."""

    def __init__(self, choose: Callable[[dict[str, Any]], Reply]):
        self.choose = choose


class Service:
    def __init__(self, log: Optional[Path] = None):
        self.requests: list[dict[str, Any]] = []
        self.log = log
        # A fixed reply, a function of the request number (from 0) giving one, or a ByRequest.
        self.transcription: Reply | Callable[[int], Reply] | ByRequest = Reply(200, default_transcription())
        self.chat: Reply | Callable[[int], Reply] | ByRequest = Reply(200, chat_answer(json.dumps(default_summary())))
        # Recognition requests being answered now, and the most there ever were at once.
        self.in_flight = 0
        self.most_in_flight = 0
        # Recognition requests in the order their answers went out.
        self.answered: list[dict[str, Any]] = []
        self._lock = threading.Lock()
        self._server: Optional[ThreadingHTTPServer] = None

    @property
    def url(self) -> str:
        assert self._server is not None
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    @property
    def port(self) -> int:
        assert self._server is not None
        return self._server.server_address[1]

    def start(self) -> "Service":
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                service._handle(self, body)

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def stop(self) -> None:
        if self._server:
            self._server.shutdown()
            self._server.server_close()

    def of(self, path: str) -> list[dict[str, Any]]:
        with self._lock:
            return [r for r in self.requests if r["path"] == path]

    def _handle(self, handler: BaseHTTPRequestHandler, body: bytes) -> None:
        path = handler.path
        record: dict[str, Any] = {
            "path": path,
            "authorization": handler.headers.get("Authorization"),
            "content_type": handler.headers.get("Content-Type"),
        }
        if path == "/v1/audio/transcriptions":
            record.update(_multipart(handler.headers.get("Content-Type", ""), body))
            source = self.transcription
        elif path == "/v1/chat/completions":
            try:
                record["json"] = json.loads(body.decode("utf-8"))
            except ValueError:
                record["json"] = None
            source = self.chat
        else:
            source = Reply(404, {"error": {"message": "no such endpoint", "code": "not_found"}})
        recognition = path == "/v1/audio/transcriptions"
        recognition_open = recognition
        with self._lock:
            number = len([r for r in self.requests if r["path"] == path])
            self.requests.append(record)
            if recognition:
                self.in_flight += 1
                self.most_in_flight = max(self.most_in_flight, self.in_flight)
            if self.log:
                with self.log.open("a", encoding="utf-8") as stream:
                    stream.write(json.dumps({k: v for k, v in record.items() if k != "file"},
                                            ensure_ascii=False) + "\n")
        try:
            if isinstance(source, ByRequest):
                reply = source.choose(record)
            else:
                reply = source(number) if callable(source) else source
            if reply.delay:
                time.sleep(reply.delay)
            if reply.after:
                held = time.monotonic() + AFTER_SECONDS
                while not reply.after() and time.monotonic() < held:
                    time.sleep(0.01)
            data = reply.body if isinstance(reply.body, bytes) else json.dumps(reply.body).encode("utf-8")
            # Answered from here on: the client may take the answer and send its next request
            # before this thread runs again, and that request is no fourth one in flight.
            if recognition_open:
                with self._lock:
                    self.in_flight -= 1
                recognition_open = False
            try:
                handler.send_response(reply.status)
                handler.send_header("Content-Type", "application/json")
                handler.send_header("Content-Length", str(len(data)))
                handler.end_headers()
                handler.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
        finally:
            if recognition:
                with self._lock:
                    if recognition_open:
                        self.in_flight -= 1
                    self.answered.append(record)


def _boxes(data: bytes, start: int, end: int):
    """(kind, body start, body end) of the MP4 boxes between start and end."""
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        body = start + 8
        if size == 1 and start + 16 <= end:
            size, body = struct.unpack(">Q", data[start + 8:start + 16])[0], start + 16
        elif size == 0:
            size = end - start
        if size < body - start or start + size > end:
            return
        yield kind, body, start + size
        start += size


def mp4_seconds(data: bytes) -> Optional[float]:
    """The length an MP4 file's movie header gives, or None when it is no MP4 file."""
    for kind, body, end in _boxes(data, 0, len(data)):
        if kind != b"moov":
            continue
        for inner, header, _ in _boxes(data, body, end):
            if inner != b"mvhd":
                continue
            try:
                if data[header] == 1:
                    scale, length = struct.unpack(">IQ", data[header + 20:header + 32])
                else:
                    scale, length = struct.unpack(">II", data[header + 12:header + 20])
            except (IndexError, struct.error):
                return None
            return length / scale if scale else None
    return None


def _multipart(content_type: str, body: bytes) -> dict[str, Any]:
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    fields: dict[str, list[str]] = {}
    file_info: dict[str, Any] = {}
    if message.is_multipart():
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            payload = part.get_payload(decode=True) or b""
            if part.get_filename():
                file_info = {"file_name": part.get_filename(), "file_type": part.get_content_type(),
                             "file_size": len(payload), "file_seconds": mp4_seconds(payload), "file": payload}
            elif name:
                fields.setdefault(name, []).append(payload.decode("utf-8"))
    return {"fields": fields, **file_info}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--fail-chat", type=int, help="answer chat completions with this status")
    parser.add_argument("--summary-title", help="the title of the summaries written")
    args = parser.parse_args()
    service = Service(Path(args.log) if args.log else None)
    if args.fail_chat:
        service.chat = Reply(args.fail_chat, {"error": {"message": "refused by the stand-in", "code": None}})
    elif args.summary_title:
        summary = dict(default_summary(), title=args.summary_title)
        service.chat = Reply(200, chat_answer(json.dumps(summary, ensure_ascii=False)))
    service.start()
    # Written whole under another name first, so a reader never sees half a number.
    temporary = Path(args.port_file + ".part")
    temporary.write_text(str(service.port))
    temporary.replace(args.port_file)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        service.stop()


if __name__ == "__main__":
    main()
