#pragma once
// Sharing a meeting: its Markdown document and plain texts, the export files (the automatic
// export into the user's export folder) and the mail link. Stateless free functions on the GUI
// thread, since they read and may fill a Meeting. The texts and names are pure results that
// tests check; the calls that touch the desktop (clipboard, mail program, save panel) and the
// menu entries that start them live in the interface layer (meeting/exportactions.h,
// meeting/exportmenuitems.h).
//
// Every file the automatic export writes lies directly inside the export folder under a name
// from fileName(), which is one path component that cannot be "." or ".."; a file there that
// this meeting did not write before is never replaced or removed (freeName(), autoExport()).

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Meeting;

namespace Export {

// The sections a document holds; stored as its integer value in the setting "exportParts".
enum class Part {
    Summary = 1,     // the four summary sections
    Notes = 2,       // the user's notes
    Transcript = 4,  // the transcript
};
Q_DECLARE_FLAGS(Parts, Part)
inline constexpr Parts allParts = Parts::fromInt(7);

// ---- texts (exportdocument.cpp) ----

// The Markdown document: title, header line, participants, then the chosen sections. Ends with
// exactly one line feed. Builds the meeting's turns from segments.json when it has none yet.
QString markdown(Meeting &meeting, Parts parts);
// Title, header line and the four summary blocks as plain text; none without a summary.
std::optional<QString> summaryText(const Meeting &meeting);
// One block per spoken turn: name, time code, text. Builds the turns as markdown() does; empty
// when no turn has text.
QString transcriptText(Meeting &meeting);

// Date (and time unless it is midnight), duration and, with `links`, the call link, joined by
// " · ".
QString header(const Meeting &meeting, bool links);
// An empty line, "## " + title, an empty line, the lines; nothing at all for no lines.
QStringList section(const QString &title, const QStringList &lines);
// Whole seconds cut toward zero: "01:05" below an hour, "1:02:05" from an hour on.
QString timestamp(double seconds);
// "29 с", "59 мин", "2 ч 2 мин": minutes rounded, seconds only under half a minute.
QString duration(double seconds);

// ---- files (exportfiles.cpp) ----

// "exportFolder" as an absolute path; none when it is missing or empty.
std::optional<QString> folder();
// "exportParts"; all parts when it is missing or 0.
Parts automaticParts();

// "2025-03-05 14-07 Title.md": local date and time, then the title made safe as one file name
// (no "/", "\", control or reserved characters; at most 100 characters and few enough bytes
// for any Linux file system), "Встреча" when nothing of it remains.
QString fileName(const QString &title, const QDateTime &date);
// `wanted`, else "<stem> 2.md", "<stem> 3.md" and so on: the first name that `ours` is or at
// which nothing exists in `folder`, dangling symbolic links included.
QString freeName(const QString &wanted, const QString &folder, const std::optional<QString> &ours);
// Whether two folder paths name the same folder once "." and ".." are resolved and slashes at
// the ends dropped. Letter case counts and symbolic links are not followed.
bool same(const QString &a, const QString &b);

// Keeps the meeting's file in `folder` up to date: writes the document of automaticParts() for
// a processed meeting, removes its own earlier file when the name changed and records the new
// path in meta.json. No folder, or a meeting not processed: nothing. A failure goes to the log
// and, for a meeting of the library, to the library's notice, which names the file not saved.
void autoExport(Meeting &meeting, const std::optional<QString> &folder);

// ---- sharing (exportmail.cpp) ----

// The product's address in the mail signature.
inline constexpr auto webAddress = "https://talvoren.app";

// Every character that is not a letter, mark or digit of any script as percent escapes of its
// UTF-8 bytes; empty for text that is not valid UTF-16.
QString percentEncoded(const QString &text);
// "mailto:?subject=<title>&body=<summary text and signature>", both percent-encoded; none
// without a summary.
std::optional<QString> mailLinkText(const Meeting &meeting);
// The link text as a URL; none without a summary or when the link does not parse.
std::optional<QUrl> mailURL(const Meeting &meeting);

} // namespace Export

Q_DECLARE_OPERATORS_FOR_FLAGS(Export::Parts)
