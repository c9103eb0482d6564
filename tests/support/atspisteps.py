# What the screen-reader scripts share: a step is tried again until it finds what it looks for or
# its time is up, when the script ends with a message and status 1; the walk to a program's
# accessible tree.
import sys
import time

import pyatspi


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def until(what, probe, seconds):
    end = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception as error:  # the tree changes under the walk: try again
            found = None
            last = error
        else:
            last = None
        if found is not None:
            return found
        if time.monotonic() > end:
            fail("not found: %s%s" % (what, " (%s)" % last if last else ""))
        time.sleep(0.2)


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


# The accessible application of the process `pid`, None while it is not on the bus.
def application(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app.get_process_id() == pid:
            return app
    return None
