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
    def __init__(self, status: int = 200, body: Any = None, delay: float = 0.0):
        self.status, self.body, self.delay = status, body, delay


class Service:
    def __init__(self, log: Optional[Path] = None):
        self.requests: list[dict[str, Any]] = []
        self.log = log
        # Either a fixed reply or a function of the request number (from 0) giving one.
        self.transcription: Reply | Callable[[int], Reply] = Reply(200, default_transcription())
        self.chat: Reply | Callable[[int], Reply] = Reply(200, chat_answer(json.dumps(default_summary())))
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
        with self._lock:
            number = len([r for r in self.requests if r["path"] == path])
            self.requests.append(record)
            if self.log:
                with self.log.open("a", encoding="utf-8") as stream:
                    stream.write(json.dumps({k: v for k, v in record.items() if k != "file"},
                                            ensure_ascii=False) + "\n")
        reply = source(number) if callable(source) else source
        if reply.delay:
            time.sleep(reply.delay)
        data = reply.body if isinstance(reply.body, bytes) else json.dumps(reply.body).encode("utf-8")
        try:
            handler.send_response(reply.status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(data)))
            handler.end_headers()
            handler.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass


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
                             "file_size": len(payload), "file": payload}
            elif name:
                fields.setdefault(name, []).append(payload.decode("utf-8"))
    return {"fields": fields, **file_info}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--fail-chat", type=int, help="answer chat completions with this status")
    args = parser.parse_args()
    service = Service(Path(args.log) if args.log else None)
    if args.fail_chat:
        service.chat = Reply(args.fail_chat, {"error": {"message": "refused by the stand-in", "code": None}})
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
