"""The pieces of a long recording, prepared and sent side by side.

Each piece goes through two steps: `prepare` (an ffmpeg child cuts and encodes it into a file)
and `send` (the file goes to the service, the answer comes back, notes about retries go to the
note it is given). A small pool of threads prepares pieces, bounded by the processor count,
and a second pool keeps at most `in_flight` pieces at the service. Both take pieces in time
order, so the first piece is the first sent.

Pieces are added one by one as they become known, even while the recording is still being
decoded, until `close` says there are no more. The calling thread only adds, then waits and
reports: progress counts finished pieces, results come back in time order whatever order they
finished in. A failure stops everything after its piece; pieces before it still finish, so
that the failure reported is the first one in time order. When the work ends early (a
failure, or the engine being stopped) the children are killed and the preparing threads are
waited for, so nothing writes into the work folder any more; a request already at the
service is abandoned on its daemon thread, and whatever it would report is dropped.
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
    def __init__(self, prepare: Callable[[int, Children], Path],
                 send: Callable[[int, Path, Note], Result], note: Note = lambda text: None,
                 preparers: Optional[int] = None, in_flight: int = IN_FLIGHT):
        self._prepare, self._send, self._note = prepare, send, note
        self._most_preparers = max(1, preparers or processor_count())
        self._most_senders = max(1, in_flight)
        self._preparers: list[threading.Thread] = []
        self._senders: list[threading.Thread] = []
        self._children = Children()
        self._changed = threading.Condition()
        self._added = 0
        self._closed = False
        self._prepared: dict[int, Path] = {}
        self._results: dict[int, Result] = {}
        self._failures: dict[int, BaseException] = {}
        # The next piece each step takes up.
        self._next = {"prepare": 0, "send": 0}
        self._stopped = False

    def add(self) -> None:
        """One more piece, the next in time: `prepare` and `send` get its number, from 0."""
        with self._changed:
            self._added += 1
            self._changed.notify_all()
        # No more threads than pieces, so a short recording starts one of each.
        if len(self._preparers) < self._most_preparers:
            self._preparers.append(self._start(self._preparing))
        if len(self._senders) < self._most_senders:
            self._senders.append(self._start(self._sending))

    def close(self) -> None:
        """No pieces beyond those added."""
        with self._changed:
            self._closed = True
            self._changed.notify_all()

    def wait(self, progress: Callable[[float], None]) -> list[Result]:
        """The results of every piece, once all are in; or the first failure in time order.
        Closes the work first, and stops it in the end."""
        self.close()
        try:
            results = self._wait(progress)
        finally:
            self.stop()
        for thread in self._senders:
            thread.join()
        return results

    def stop(self) -> None:
        """Ends the work: no piece is started any more, running children are killed and the
        preparing threads are waited for. Safe to call more than once."""
        with self._changed:
            self._stopped = True
            self._changed.notify_all()
        self._children.stop()
        for thread in self._preparers:
            thread.join()

    def _quiet_once_stopped(self, text: str) -> None:
        """The note of the workers: silent once the work has ended, so that an abandoned
        request never writes after the line that ends the engine's error output."""
        with self._changed:
            if not self._stopped:
                self._note(text)

    def _start(self, body: Callable[[], None]) -> threading.Thread:
        thread = threading.Thread(target=body, daemon=True)
        thread.start()
        return thread

    def _first_failure(self) -> int:
        return min(self._failures, default=self._added)

    def _take(self, step: str) -> Optional[int]:
        """Under the lock: the next piece for `step`, once it is added; None when there is
        nothing left to do."""
        while not self._stopped and self._next[step] >= self._added and not self._closed:
            self._changed.wait()
        index = self._next[step]
        if not self._wanted(index):
            return None
        self._next[step] += 1
        return index

    def _wanted(self, index: int) -> bool:
        """Under the lock: whether a piece still has to be done."""
        return not self._stopped and index < self._added and index <= self._first_failure()

    def _preparing(self) -> None:
        while True:
            with self._changed:
                index = self._take("prepare")
            if index is None:
                return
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
                index = self._take("send")
                if index is None:
                    return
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
        count = self._added
        while True:
            with self._changed:
                first = self._first_failure()
                settled = first < count and all(i in self._results for i in range(first))
                finished = len(self._results)
                if not settled and finished == reported and finished < count:
                    # With a time-out, so that a signal is never kept waiting on a lock.
                    self._changed.wait(1.0)
                    continue
            for done in range(reported + 1, finished + 1):
                progress(done / count)
            reported = finished
            if settled:
                raise self._failures[first]
            if finished == count:
                return [self._results[i] for i in range(count)]
