#include "library/glossary.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/turns.h"
#include "library/wordfind.h"
#include "services/log.h"
#include "services/regularfile.h"
#include "services/texttrim.h"
#include "services/writereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

constexpr QChar arrow = QChar(0x2190);
const QString asciiArrow = QStringLiteral("<-");

// Case folding without a locale: the result is the same on every machine, and ё stays apart
// from е.
bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file saved with Windows line endings still splits at "\n"; its "\r" stays with the line
// so a rewritten line keeps the ending it had, but it is never part of a term or variant.
QString lineEnding(const QString &line)
{
    return line.endsWith(u'\r') ? QStringLiteral("\r") : QString();
}

QString withoutLineEnding(const QString &line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

QString written(const QString &term, const QStringList &wrong)
{
    if (wrong.isEmpty())
        return term;
    return term + QStringLiteral(" ← ") + wrong.join(QStringLiteral(", "));
}

// Every character at which some reader may end a line: the engine is a Python program, and
// Python's str.splitlines() breaks at all of these, not only at "\n".
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x001C: case 0x001D: case 0x001E:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// The part of the format that `text` would break, in the user's words; none when it is safe.
std::optional<QString> conflict(const QString &text)
{
    if (std::any_of(text.cbegin(), text.cend(), isLineBreak))
        return QStringLiteral("перенос строки начинает в файле новую запись");
    if (text.contains(u'#'))
        return QStringLiteral("знак «#» начинает в файле комментарий");
    if (text.contains(arrow) || text.contains(asciiArrow))
        return QStringLiteral("стрелка «←» или «<-» отделяет в файле термин от вариантов");
    if (text.contains(u','))
        return QStringLiteral("запятая разделяет в файле варианты");
    return std::nullopt;
}

// Pasted text can be long and multi-line; the message needs only enough of it to be recognised.
QString quoted(const QString &text)
{
    constexpr qsizetype longest = 40;
    QString shown = text;
    std::replace_if(shown.begin(), shown.end(), isLineBreak, QChar(u' '));
    if (shown.size() > longest)
        shown = shown.left(longest - 1) + QChar(0x2026);
    return QStringLiteral("«%1»").arg(shown);
}

// Whether a user-perceived character surely begins at `at` of `text`, judged by the two UTF-16
// units around it alone: between two letters, digits, punctuation marks, symbols or blanks
// that take nothing into a character (no Hangul jamo or syllable, no mark that joins the one
// before, nothing that joins the one after), and after or before a control character, except
// within CR LF. Where it cannot tell, it says no.
bool surelyBegins(const QString &text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const QChar before = text.at(at - 1);
    const QChar here = text.at(at);
    if (before.isSurrogate() || here.isSurrogate())
        return false;
    if (before == u'\r' && here == u'\n')
        return false;
    const auto control = [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    };
    if (control(before) || control(here))
        return true;
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        // Hangul jamo and syllables join each other.
        if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xAC00 && u <= 0xD7FF))
            return false;
        switch (c.category()) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other:
        case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
        case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open:
        case QChar::Punctuation_Close: case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math: case QChar::Symbol_Currency: case QChar::Symbol_Modifier: case QChar::Symbol_Other:
        case QChar::Separator_Space:
            return true;
        default:
            return false;
        }
    };
    // Letters that are marks of the character before (Thai and Lao sara am, the halfwidth
    // voicing marks), and the one letter that joins the character after (Malayalam dot reph).
    const bool joinsBefore = here == QChar(0x0E33) || here == QChar(0x0EB3) || here == QChar(0xFF9E) || here == QChar(0xFF9F);
    return plain(before) && plain(here) && !joinsBefore && before != QChar(0x0D4E);
}

// The user-perceived characters of a text, found near the places asked about: a finder over
// the whole of a long text costs much in some scripts (over Thai the system runs its word
// dictionary), so each looks at a stretch between two places where a character surely begins,
// which holds the same boundaries there as the whole text does. A stretch that finds no such
// place within reach is the whole text.
class NearCharacters {
public:
    explicit NearCharacters(const QString &text) : m_text(text) {}

    bool isBoundary(qsizetype at)
    {
        if (at <= 0 || at >= m_text.size())
            return at == 0 || at == m_text.size();
        cover(at);
        if (at == m_from || at == m_to)
            return true;
        m_finder->setPosition(at - m_from);
        return m_finder->isAtBoundary();
    }
    // The boundary before `at` (0 < at); 0 at the least.
    qsizetype previous(qsizetype at)
    {
        cover(at);
        m_finder->setPosition(at - m_from);
        return m_from + std::max<qsizetype>(0, m_finder->toPreviousBoundary());
    }
    // The boundary after `at` (at < the text's size); the text's end at the most.
    qsizetype next(qsizetype at)
    {
        cover(at);
        m_finder->setPosition(at - m_from);
        const qsizetype next = m_finder->toNextBoundary();
        return next < 0 ? m_to : m_from + next;
    }

private:
    static constexpr qsizetype reach = 256;

    // A stretch from a sure beginning before `at` to one after it.
    void cover(qsizetype at)
    {
        if (m_finder && m_from < at && at < m_to)
            return;
        const qsizetype size = m_text.size();
        qsizetype from = std::max<qsizetype>(0, at - 1);
        while (from > 0 && at - from < reach && !surelyBegins(m_text, from))
            --from;
        if (!surelyBegins(m_text, from))
            from = 0;
        qsizetype to = std::min(size, at + 1);
        while (to < size && to - at < 2 * reach && !surelyBegins(m_text, to))
            ++to;
        if (!surelyBegins(m_text, to))
            to = size;
        m_from = from;
        m_to = to;
        m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.constData() + from, to - from);
    }

    const QString &m_text;
    std::optional<QTextBoundaryFinder> m_finder;
    qsizetype m_from = 0;
    qsizetype m_to = 0;
};

// The code point that starts at `position`; a lone surrogate stands for itself.
char32_t codePointAt(const QString &text, qsizetype position)
{
    const QChar c = text.at(position);
    if (c.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(position + 1));
    return c.unicode();
}

} // namespace

QString Glossary::Entry::id() const
{
    return QString::number(line) + u'|' + term;
}

Glossary::Glossary(const QString &root, QObject *parent)
    : QObject(parent)
    , m_file(QDir(root).filePath(fileName))
{
    m_text = read(m_problem);
    m_stamp = modified();
}

std::optional<QString> Glossary::problem() const
{
    if (!m_problem)
        return std::nullopt;
    return QStringLiteral("%1 не прочитан (%2) — словарь не меняется, чтобы не затереть файл.")
        .arg(fileName, *m_problem);
}

std::optional<QString> Glossary::refusalToStore(const QString &text) const
{
    if (const std::optional<QString> unreadable = problem())
        return unreadable;
    if (Library::refusesWrite(m_file))
        return Library::movingText();
    // What the reader refuses would read back as an empty glossary, here and at the next start.
    if (text.toUtf8().size() > RegularFile::glossaryLimit)
        return QStringLiteral("Словарь не может быть больше %1 МБ — удали лишнее.")
            .arg(RegularFile::glossaryLimit / RegularFile::MiB);
    return std::nullopt;
}

bool Glossary::store(const QString &text, QString *error)
{
    return store(text, error, QStringLiteral("словарь"));
}

bool Glossary::store(const QString &text, QString *error, const QString &what)
{
    if (const std::optional<QString> why = refusalToStore(text)) {
        if (error)
            *error = *why;
        return false;
    }
    const bool changed = text != m_text;
    // What the views show is what the file holds: a text that did not reach the file is not
    // taken, and the caller tells the user.
    if (QString reason; !replaceFile(m_file, text.toUtf8(), &reason)) {
        // The quit could not wait for the disk: the file is the old one, whole.
        if (reason == givenUpAtQuit)
            Log::write(QStringLiteral("Правка не записана, программа закрывается: %1 — %2").arg(what, m_file));
        else
            Log::refused(m_file, QStringLiteral("глоссарий не сохранён: %1: %2").arg(m_file, reason));
        if (error)
            *error = QStringLiteral("Не удалось сохранить %1: %2").arg(m_file, WriteReason::of(reason));
        return false;
    }
    m_text = text;
    m_stamp = modified();
    if (changed)
        Q_EMIT textChanged(m_text);
    return true;
}

void Glossary::reload()
{
    const std::optional<QDateTime> date = modified();
    if (date == m_stamp)
        return;
    std::optional<QString> problem;
    const QString text = read(problem);
    m_reloading = true;
    take(text, problem);
    m_reloading = false;
    m_stamp = date;
}

void Glossary::take(const QString &text, const std::optional<QString> &problem)
{
    const bool changed = text != m_text;
    const bool told = problem != m_problem;
    m_text = text;
    m_problem = problem;
    if (changed)
        Q_EMIT textChanged(m_text);
    if (told)
        Q_EMIT problemChanged();
}

bool Glossary::add(const QString &term, const std::optional<QString> &wrong, QString *error)
{
    if (const auto why = refusal(term, wrong ? QStringList{*wrong} : QStringList{})) {
        if (error)
            *error = *why;
        return false;
    }
    reload();
    const QString entry = wrong && !sameIgnoringCase(*wrong, term) ? term + QStringLiteral(" ← ") + *wrong : term;
    return store(*adding(term, wrong, m_text), error, QStringLiteral("запись «%1» в словаре").arg(entry));
}

QStringList Glossary::terms(const QString &in)
{
    QStringList result;
    for (const Entry &entry : entries(in))
        result.append(entry.term);
    return result;
}

QList<Glossary::Entry> Glossary::entries(const QString &in)
{
    QList<Entry> result;
    const QStringList lines = in.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<Entry> entry = parse(lines[i])) {
            entry->line = i;
            result.append(*entry);
        }
    }
    return result;
}

std::optional<QString> Glossary::adding(const QString &term, const std::optional<QString> &wrong,
                                        const QString &to, QString *error)
{
    if (const auto why = refusal(term, wrong ? QStringList{*wrong} : QStringList{})) {
        if (error)
            *error = *why;
        return std::nullopt;
    }
    std::optional<QString> variant = wrong;
    if (variant && sameIgnoringCase(*variant, term))
        variant.reset();

    QStringList lines = to.split(u'\n');
    for (QString &line : lines) {
        const std::optional<Entry> entry = parse(line);
        if (!entry || !sameIgnoringCase(entry->term, term))
            continue;
        const auto known = [&](const QString &v) { return sameIgnoringCase(v, *variant); };
        if (!variant || std::any_of(entry->wrong.cbegin(), entry->wrong.cend(), known))
            return to;
        line = written(entry->term, entry->wrong + QStringList{*variant}) + lineEnding(line);
        return lines.join(u'\n');
    }

    QString result = to;
    if (!result.isEmpty() && !result.endsWith(u'\n'))
        result += u'\n';
    return result + written(term, variant ? QStringList{*variant} : QStringList{}) + u'\n';
}

std::optional<QString> Glossary::replacing(qsizetype line, const QString &term,
                                           const QStringList &wrong, const QString &in,
                                           QString *error)
{
    if (const auto why = refusal(term, wrong)) {
        if (error)
            *error = *why;
        return std::nullopt;
    }
    QStringList lines = in.split(u'\n');
    if (line < 0 || line >= lines.size())
        return in;

    const QString old = withoutLineEnding(lines[line]);
    const qsizetype hash = old.indexOf(u'#');
    const QString comment = hash < 0 ? QString() : QStringLiteral("  ") + old.mid(hash);

    QStringList variants;
    for (const QString &v : wrong) {
        if (QString trimmed = Text::trimmedSpacesAndTabs(v); !trimmed.isEmpty())
            variants.append(trimmed);
    }
    lines[line] = written(Text::trimmedSpacesAndTabs(term), variants) + comment + lineEnding(lines[line]);
    return lines.join(u'\n');
}

QString Glossary::removing(qsizetype line, const QString &from)
{
    QStringList lines = from.split(u'\n');
    if (line < 0 || line >= lines.size())
        return from;
    lines.removeAt(line);
    return lines.join(u'\n');
}

QList<TextRange> Glossary::ranges(const QStringList &of, const QString &in)
{
    // Characters are user-perceived ones: an accent typed as a combining mark belongs to the
    // letter before it, so a match never starts or ends between them, and a letter is judged
    // by the first code point of its character. They are found around the matches alone: a
    // turn is composed again at every correction, and may be a long run of Thai.
    NearCharacters graphemes(in);
    const auto atBoundary = [&graphemes](qsizetype position) { return graphemes.isBoundary(position); };
    const auto characterBefore = [&](qsizetype position) {
        return codePointAt(in, graphemes.previous(position));
    };
    const auto characterAfter = [&graphemes](qsizetype position) { return graphemes.next(position); };

    QList<TextRange> found;
    for (const QString &term : of) {
        // An empty term would match everywhere and never move the search on.
        if (term.isEmpty())
            continue;
        qsizetype from = 0;
        for (;;) {
            // Case folding in QString keeps each character's UTF-16 length, so the match is
            // exactly as long as the term.
            const qsizetype at = in.indexOf(term, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            const qsizetype matchEnd = at + term.size();
            if (!atBoundary(at) || !atBoundary(matchEnd)) {
                from = at + 1;
                continue;
            }
            from = matchEnd;
            if (at > 0 && QChar::isLetter(characterBefore(at)))
                continue;
            qsizetype end = matchEnd;
            while (end < in.size() && QChar::isLetterOrNumber(codePointAt(in, end)))
                end = characterAfter(end);
            found.append({at, end - at});
        }
    }
    return found;
}

QString Glossary::replacing(const QString &word, const QString &in, std::optional<qsizetype> at,
                            const QString &with)
{
    QList<TextRange> targets;
    if (at) {
        const QList<TextRange> words = Turns::words(in);
        if (*at >= 0 && *at < words.size())
            targets.append(words.at(*at));
    } else {
        // Every turn of a long meeting goes through here for a correction everywhere.
        targets = WordFind::equalTo(in, word);
    }

    QString result = in;
    // From the last to the first, so the positions of the ones still to come stay valid.
    for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
        qsizetype position = it->position;
        qsizetype length = it->length;
        if (with.isEmpty() && position > 0 && result.at(position - 1) == u' ') {
            --position;
            ++length;
        }
        result.replace(position, length, with);
    }
    return Text::trimmedSpacesAndTabs(result);
}

std::optional<QString> Glossary::refusal(const QString &term, const QStringList &wrong)
{
    if (const auto why = conflict(term))
        return QStringLiteral("Термин %1 нельзя записать в глоссарий: %2.").arg(quoted(term), *why);
    for (const QString &variant : wrong) {
        if (const auto why = conflict(variant))
            return QStringLiteral("Вариант %1 нельзя записать в глоссарий: %2.")
                .arg(quoted(variant), *why);
    }
    return std::nullopt;
}

std::optional<Glossary::Entry> Glossary::parse(const QString &line)
{
    QString body = withoutLineEnding(line);
    if (const qsizetype hash = body.indexOf(u'#'); hash >= 0)
        body.truncate(hash);
    body.replace(asciiArrow, QString(arrow));

    const qsizetype split = body.indexOf(arrow);
    Entry entry;
    entry.term = Text::trimmedSpacesAndTabs(QStringView(body).left(split < 0 ? body.size() : split));
    if (entry.term.isEmpty())
        return std::nullopt;
    if (split >= 0) {
        for (const QStringView piece : QStringView(body).sliced(split + 1).split(u',')) {
            if (QString variant = Text::trimmedSpacesAndTabs(piece); !variant.isEmpty())
                entry.wrong.append(variant);
        }
    }
    return entry;
}

std::optional<QDateTime> Glossary::modified() const
{
    // A fresh QFileInfo: a cached one would hide a change made by another program.
    const QFileInfo info(m_file);
    if (!info.exists())
        return std::nullopt;
    const QDateTime date = info.lastModified();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString Glossary::read(std::optional<QString> &problem) const
{
    problem.reset();
    const RegularFile::Result file = RegularFile::read(m_file, RegularFile::glossaryLimit);
    if (!file.exists())
        return {};
    if (file.ok()) {
        QStringDecoder decode(QStringConverter::Utf8);
        QString text = decode(file.bytes);
        if (!decode.hasError())
            return text;
        problem = QStringLiteral("не UTF-8");
    } else {
        problem = file.reason;
    }
    // Read again only when the file's date moves, so one file leaves one line.
    Log::write(QStringLiteral("глоссарий не прочитан: %1: %2").arg(m_file, *problem));
    return {};
}

