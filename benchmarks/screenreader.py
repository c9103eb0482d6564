# A screen reader's client for the benchmarks: it listens to the events a screen reader listens
# to, so the program's bridge sends them over the accessibility bus, and reads out the element
# that takes the focus or the selection, as a screen reader speaks it. Runs until terminated.
# It counts what it hears by kind: SIGUSR1 prints the counts so far as "heard while loading",
# SIGUSR2 as "heard after the phases", SIGTERM as "heard in all" before it ends.
#
# With --speak it works through the events as Orca does: each event is read as it comes (the
# role, name and states of what it is about, each a call into the program; for a list item that
# takes the focus, also what Orca asks of its list: the list's focused item and the item's place,
# tests/support/orcalist.py; coming into the list from outside it, also how many items it has),
# and a list that takes the focus is presented by its selected row, as Orca goes on to it; the
# events read so far are presented once no more are waiting,
# in the order they came. Each focus is printed as "came ROLE<tab>NAME<tab>SECONDS" with the
# moment its event came, and as "said ROLE<tab>NAME<tab>SECONDS" with the moment it would be
# spoken, on the monotonic clock. With --walk as well, a list's focused item is found as Orca
# finds it in a list that does not offer its selection: by walking the list's children.
import collections
import os
import signal
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import orcalist  # noqa: E402

# The client library warns of every signal it cannot take apart; those are not the program's.
os.dup2(os.open(os.devnull, os.O_WRONLY), 2)

counts = collections.Counter()


speaking = "--speak" in sys.argv
walking = "--walk" in sys.argv
waiting = collections.deque()
presenting = []
# What has the focus as the client last presented it.
locus = [None]


def present():
    presenting.clear()
    while waiting:
        kind, role, name = waiting.popleft()
        if kind == "focus":
            print(f"said {role}\t{name}\t{time.monotonic():.6f}", flush=True)
    return False


def count(event):
    kind = event.type.split(":")
    counts[kind[1] if kind[0] == "object" and len(kind) > 1 else kind[0]] += 1


def read(event):
    came = time.monotonic()
    count(event)
    focus = event.type.startswith("focus") or (event.type.endswith(":focused") and event.detail1 == 1)
    try:
        source = event.source
        role = source.getRoleName()
        name = source.name
        source.getState()
        if focus and role in orcalist.LISTS and source.childCount:
            # Orca goes on from a list that takes the focus to its selected child.
            selected = orcalist.focused_item(source)[0] if "Selection" in pyatspi.listInterfaces(source) else None
            if selected is not None:
                source, role, name = selected, selected.getRoleName(), selected.name
        if focus and source == locus[0]:
            return
        if focus:
            print(f"came {role}\t{name}\t{came:.6f}", flush=True)
            if role == "list item":
                prior = locus[0]
                entering = prior is None or (prior != source.parent and prior.parent != source.parent)
                orcalist.present_item(source, walking, entering)
            locus[0] = source
    except Exception:  # the element went while it was read
        return
    waiting.append(("focus" if focus else "other", role, name))
    if not presenting:
        presenting.append(GLib.idle_add(present))


def heard(event):
    count(event)
    try:
        if event.type.startswith("focus") or event.type.endswith(":focused") or event.type.endswith(":selected"):
            if event.detail1 == 1:
                source = event.source
                source.name
                source.getRoleName()
    except Exception:  # the element went while it was read
        pass


def tell(label):
    told = " ".join(f"{kind}={count}" for kind, count in sorted(counts.items()))
    print(f"heard {label}: {told or 'nothing'}", flush=True)


def loaded():
    tell("while loading")
    return True


def phases():
    tell("after the phases")
    return True


def ended():
    tell("in all")
    pyatspi.Registry.stop()
    sys.exit(0)


GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, loaded)
GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR2, phases)
GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, ended)

pyatspi.Registry.registerEventListener(
    read if speaking else heard,
    "focus:",
    "object:state-changed",
    "object:property-change",
    "object:children-changed",
    "object:selection-changed",
    "object:text-changed",
)
print("listening", flush=True)
pyatspi.Registry.start()
