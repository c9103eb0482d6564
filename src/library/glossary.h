#pragma once
// The glossary: terms that recognition tends to mishear, each with the wrong forms heard for
// it, in the plain-text file "glossary.txt" of the library root. The user edits it in the
// settings, word correction extends it, and the transcription engine reads the same file, so
// the file is the only truth: `Glossary` mirrors it, and the static text operations turn one
// file text into the next without touching the disk, so a view can compute a new text and
// assign it. One `Glossary` lives for the whole run on the GUI thread; its reads and writes
// of the (small) file are synchronous.
//
// The format, line by line ("\n" separates lines, numbered from 0; a "\r" before it belongs to
// the line ending): a "#" anywhere starts a comment; "<-" reads as "←"; the first arrow divides
// the term from its misheard variants, which are separated by ","; terms and variants are
// trimmed of spaces and tabs. A line with an empty term is no entry. The application writes
// "term" or "term ← variant, variant".
//
// A file that is there but cannot be read (not UTF-8, too large, not a regular file) is the
// user's all the same: the glossary then reads as empty, says why (`problem`), and writes
// nothing until the file reads again, so an edit never replaces what it could not see. Nothing
// larger than the reader takes is ever written either.

#include "library/textsearch.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Glossary : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    struct Entry {
        qsizetype line = 0;   // index of the line in the text split at "\n"
        QString term;         // as written, trimmed
        QStringList wrong;    // the misheard variants, trimmed, in file order

        // Unique within one text even when a term stands on several lines.
        QString id() const;
        bool operator==(const Entry &) const = default;
    };

    static inline const QString fileName = QStringLiteral("glossary.txt");

    // Reads `root`/glossary.txt; a missing or unreadable file is an empty glossary, and
    // nothing is written.
    explicit Glossary(const QString &root, QObject *parent = nullptr);

    // Why the file that is there could not be read, as the user's sentence; none while it was
    // read or is absent. While there is one, nothing is written to the file.
    std::optional<QString> problem() const;

    QString file() const { return m_file; }

    QString text() const { return m_text; }
    // Every assignment, also of an equal text, is written to the file at once, so the file
    // always holds what the views show. Observers are told only when the text changes. A text
    // that cannot be stored (refusalToStore()) or whose write fails (a line in the log then)
    // changes nothing and returns false with the user's sentence in `error`.
    bool store(const QString &text, QString *error = nullptr);
    void setText(const QString &text) { store(text); }
    // Why `text` cannot be stored now: the file could not be read (problem()), or the text is
    // larger than the file may be read back. None when it can.
    std::optional<QString> refusalToStore(const QString &text) const;

    // The file's modification date as of the last read or write; none when there was no file.
    std::optional<QDateTime> stamp() const { return m_stamp; }
    // True only while reload() assigns the text read from disk, so an observer can tell a
    // change made elsewhere from its own.
    bool reloading() const { return m_reloading; }

    // Takes the file's text when its modification date differs from `stamp`; writes nothing.
    void reload();

    // Remembers `wrong` as a misheard form of `term` (see adding()) on top of the file's
    // latest text, and writes the file. A refused term or variant, or a text that cannot be
    // stored (store()), changes nothing and returns false with the user's sentence in `error`.
    bool add(const QString &term, const std::optional<QString> &wrong = std::nullopt,
             QString *error = nullptr);

    // The terms of the entries of `in`, in line order; a term may repeat.
    static QStringList terms(const QString &in);
    static QList<Entry> entries(const QString &in);

    // `to` with `wrong` added to the first line whose term equals `term` ignoring case (that
    // line is rewritten in the application's form and loses its comment), or with a new line
    // for `term` at the end. A variant already there, or equal to the term, adds nothing.
    // None, with the reason in `error`, when `term` or `wrong` cannot be stored (refusal()).
    static std::optional<QString> adding(const QString &term, const std::optional<QString> &wrong,
                                         const QString &to, QString *error = nullptr);

    // `in` with line `line` rewritten as `term` and the non-blank `wrong`, keeping the old
    // line's comment. A line number outside the text changes nothing. None, with the reason in
    // `error`, when the term or a variant cannot be stored (refusal()).
    static std::optional<QString> replacing(qsizetype line, const QString &term,
                                            const QStringList &wrong, const QString &in,
                                            QString *error = nullptr);

    // `from` without line `line`; a line number outside the text changes nothing.
    static QString removing(qsizetype line, const QString &from);

    // Where the terms `of` stand in the transcript text `in`, ignoring case (without a locale;
    // ё is not е), the ranges of each term after those of the one before. A match counts at
    // the start of the text or after anything but a letter, so "API" marks "5API" but not
    // "myAPI"; it then runs on over the letters and digits after it, so a term that begins a
    // longer word marks the whole word ("APIs"), while a hyphen ends it ("API-key").
    static QList<TextRange> ranges(const QStringList &of, const QString &in);

    // `in` with words (Turns::words()) replaced by `with`: the word number `at` whatever it
    // says, or without `at` every word equal to `word` ignoring case. An empty replacement
    // takes the space before the word with it. Spaces and tabs at both ends are trimmed.
    static QString replacing(const QString &word, const QString &in, std::optional<qsizetype> at,
                             const QString &with);

    // Why `term` or one of `wrong` cannot go into the file, as the user's sentence; none when
    // they can. The format has no escape, so a "#", an arrow ("<-", "←"), a "," or a line
    // break inside one would cut or split it when the file is read back, here and by the
    // engine.
    static std::optional<QString> refusal(const QString &term, const QStringList &wrong = {});

Q_SIGNALS:
    void textChanged(const QString &text);
    void problemChanged();

private:
    // One line → its entry (with line 0), or none.
    static std::optional<Entry> parse(const QString &line);
    std::optional<QDateTime> modified() const;
    // The file's text; empty, with the reason in `problem`, when it is there but unreadable.
    QString read(std::optional<QString> &problem) const;
    // store(), with `what` naming the change in the log should the quit give it up.
    bool store(const QString &text, QString *error, const QString &what);
    void take(const QString &text, const std::optional<QString> &problem);

    QString m_file;
    QString m_text;
    std::optional<QDateTime> m_stamp;
    std::optional<QString> m_problem;
    bool m_reloading = false;
};
