"""The pieces of a long recording, prepared and sent side by side.

Each piece goes through two steps: `prepare` (an ffmpeg child cuts and encodes it into a file)
and `send` (the file goes to the service, the answer comes back, notes about retries go to the
note it is given). A small pool of threads
prepares pieces, bounded by the processor count, and a second pool keeps at most `in_flight`
pieces at the service. Both take pieces in time order, so the first piece is the first sent.

The calling thread only waits and reports: progress counts finished pieces, results come back
in time order whatever order they finished in. A failure stops everything after its piece;
pieces before it still finish, so that the failure reported is the first one in time order.
When the run ends early (a failure, or the engine being stopped) the children are killed and
the preparing threads are waited for, so nothing writes into the work folder any more; a
request already at the service is abandoned on its daemon thread, and whatever it would
report is dropped.
"""

from __future__ import annotations

import os
import subprocess
import threading
from pathlib import Path
from typing import Callable, Generic, Optional, TypeVar

Result = TypeVar("Result")
Note = Callable[[str], None]

IN_FLIGHT = 3


def processor_count() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


class Abandoned(Exception):
    """Raised in a worker whose work is no longer wanted."""


class Children:
    """The child processes the workers run, so that abandoning the work can end them."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._running: set[subprocess.Popen] = set()
        self._stopped = False

    def run(self, args: list[str]) -> subprocess.CompletedProcess:
        with self._lock:
            # Started under the lock, so a child is either refused or known to `stop`.
            if self._stopped:
                raise Abandoned()
            child = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
            self._running.add(child)
        try:
            _, stderr = child.communicate()
        finally:
            with self._lock:
                self._running.discard(child)
        if self._stopped:
            raise Abandoned()
        return subprocess.CompletedProcess(args, child.returncode, None, stderr)

    def stop(self) -> None:
        with self._lock:
            self._stopped = True
            running = list(self._running)
        for child in running:
            child.kill()


class SideBySide(Generic[Result]):
    def __init__(self, count: int, prepare: Callable[[int, Children], Path],
                 send: Callable[[int, Path, Note], Result], note: Note = lambda text: None,
                 preparers: Optional[int] = None, in_flight: int = IN_FLIGHT):
        self.count = count
        self._prepare, self._send, self._note = prepare, send, note
        self._preparers = max(1, min(count, preparers or processor_count()))
        self._senders = max(1, min(count, in_flight))
        self._children = Children()
        self._changed = threading.Condition()
        self._prepared: dict[int, Path] = {}
        self._results: dict[int, Result] = {}
        self._failures: dict[int, BaseException] = {}
        self._next_prepare = 0
        self._next_send = 0
        self._stopped = False

    def run(self, progress: Callable[[float], None]) -> list[Result]:
        preparing = [self._start(self._preparing) for _ in range(self._preparers)]
        sending = [self._start(self._sending) for _ in range(self._senders)]
        try:
            results = self._wait(progress)
        finally:
            self._stop()
            for thread in preparing:
                thread.join()
        for thread in sending:
            thread.join()
        return results

    def _quiet_once_stopped(self, text: str) -> None:
        """The note of the workers: silent once the run has ended, so that an abandoned request
        never writes after the line that ends the engine's error output."""
        with self._changed:
            if not self._stopped:
                self._note(text)

    def _start(self, body: Callable[[], None]) -> threading.Thread:
        thread = threading.Thread(target=body, daemon=True)
        thread.start()
        return thread

    def _first_failure(self) -> int:
        return min(self._failures, default=self.count)

    def _wanted(self, index: int) -> bool:
        """Under the lock: whether a piece still has to be done."""
        return not self._stopped and index < self.count and index <= self._first_failure()

    def _preparing(self) -> None:
        while True:
            with self._changed:
                index = self._next_prepare
                if not self._wanted(index):
                    return
                self._next_prepare += 1
            try:
                path = self._prepare(index, self._children)
            except Abandoned:
                return
            except BaseException as error:
                self._finished(index, failure=error)
            else:
                with self._changed:
                    self._prepared[index] = path
                    self._changed.notify_all()

    def _sending(self) -> None:
        while True:
            with self._changed:
                index = self._next_send
                if not self._wanted(index):
                    return
                self._next_send += 1
                while (index not in self._prepared and index not in self._failures
                       and self._wanted(index)):
                    self._changed.wait()
                path = self._prepared.pop(index, None)
            if path is None:
                continue
            try:
                result = self._send(index, path, self._quiet_once_stopped)
            except BaseException as error:
                self._finished(index, failure=error)
            else:
                self._finished(index, result=result)

    def _finished(self, index: int, result: Optional[Result] = None,
                  failure: Optional[BaseException] = None) -> None:
        with self._changed:
            if failure is not None:
                self._failures[index] = failure
            else:
                self._results[index] = result
            self._changed.notify_all()

    def _wait(self, progress: Callable[[float], None]) -> list[Result]:
        reported = 0
        while True:
            with self._changed:
                first = self._first_failure()
                settled = first < self.count and all(i in self._results for i in range(first))
                finished = len(self._results)
                if not settled and finished == reported and finished < self.count:
                    # With a time-out, so that a signal is never kept waiting on a lock.
                    self._changed.wait(1.0)
                    continue
            for done in range(reported + 1, finished + 1):
                progress(done / self.count)
            reported = finished
            if settled:
                raise self._failures[first]
            if finished == self.count:
                return [self._results[i] for i in range(self.count)]

    def _stop(self) -> None:
        with self._changed:
            self._stopped = True
            self._changed.notify_all()
        self._children.stop()
