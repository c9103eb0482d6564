#!/usr/bin/env python3
"""Test programs of one folder are linked into one executable, so two of them must not define
the same name at global or named-namespace scope: the linker keeps one inline definition and
drops the other without a word. This lists every class, struct, union or enum defined outside an
anonymous namespace by more than one test file of a group, and every test file that does not
include "testmain.h" (without it, its QTEST_MAIN defines a second main()).

usage: check-test-groups.py <group>=<file>[,<file>...] ...
"""
import re
import sys

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<preproc>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|[{}();=<>,:])
''', re.S | re.M | re.X)


def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != 'delim' else 'string'
        if kind in ('comment', 'string', 'preproc'):
            continue
        yield m.group(kind) if kind else m.group(0)


def exposed_names(text):
    """Names defined at global or named-namespace scope (never inside an anonymous one)."""
    names = set()
    scopes = []  # 'named', 'anonymous' or 'other' per open brace
    pending = None  # what the next '{' opens
    last = []
    toks = list(tokens(text))
    i = 0
    while i < len(toks):
        t = toks[i]
        if t == 'namespace':
            j = i + 1
            named = False
            while j < len(toks) and toks[j] not in ('{', ';', '='):
                named = True
                j += 1
            if j < len(toks) and toks[j] == '{':
                pending = 'named' if named else 'anonymous'
            i = j
            continue
        exposed = all(s == 'named' for s in scopes)
        if t in ('class', 'struct', 'union', 'enum') and exposed and (not last or last[-1] not in ('<', ',', 'friend')):
            j = i + 1
            while j < len(toks) and toks[j] in ('class', 'struct', 'final', 'alignas'):
                j += 1
            if j < len(toks) and re.match(r'[A-Za-z_]', toks[j]):
                name = toks[j]
                k = j + 1
                while k < len(toks) and toks[k] not in ('{', ';', '(', ')', '='):
                    k += 1
                if k < len(toks) and toks[k] == '{':
                    names.add(name)
        if t == '{':
            scopes.append(pending or 'other')
            pending = None
        elif t == '}':
            if scopes:
                scopes.pop()
        elif t == ';':
            pending = None
        last.append(t)
        i += 1
    return names


def main(argv):
    clashes = []
    for arg in argv:
        group, _, files = arg.partition('=')
        seen = {}
        for path in filter(None, files.split(',')):
            with open(path, encoding='utf-8') as f:
                text = f.read()
            if not re.search(r'^#include "testmain.h"', text, re.M):
                clashes.append(f'{group}: {path} does not include "testmain.h"')
            for name in exposed_names(text):
                seen.setdefault(name, []).append(path)
        for name, paths in sorted(seen.items()):
            if len(paths) > 1:
                clashes.append(f'{group}: {name} is defined in ' + ', '.join(sorted(paths)))
    for line in clashes:
        print(line)
    if clashes:
        print('Put these in an anonymous namespace or give them names of their own.')
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
