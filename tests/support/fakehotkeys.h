#pragma once
// A key grab that answers as the test says: every combination is granted unless `answers`
// holds a code for it (10, say, for one another program holds; -1 for a desktop with no global
// hot keys at all). It records what was grabbed, and `press()` plays the user pressing the
// combination held.

#include "recording/recordhotkey.h"

#include <QHash>
#include <QList>

class FakeHotKeys : public GlobalHotKeys {
    Q_OBJECT
public:
    using GlobalHotKeys::GlobalHotKeys;

    void grab(RecordShortcut shortcut, Done done) override
    {
        grabbed.append(shortcut);
        const int code = answers.value(shortcut.rawValue(), 0);
        held = code == 0 ? std::optional<RecordShortcut>(shortcut) : std::nullopt;
        done(code);
    }
    void release() override { held.reset(); }

    void press()
    {
        if (held)
            Q_EMIT pressed();
    }

    // Codes by the combination's stored name.
    QHash<QString, int> answers;
    QList<RecordShortcut> grabbed;
    std::optional<RecordShortcut> held;
};
