/*
 * Shows a folder as an icon, a rich-text first line and a path line that shortens itself to its
 * width. The setters store the plain values and rebuild just the parts that depend on them:
 * setPath the path line and the icon, setNote the first line. Colours are written into the first
 * line's markup and may be drawn into the icon, so changeEvent rebuilds both when the palette or
 * the style changes.
 */
#include "settings/folderlabel.h"

#include "services/paths.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// The path on one line, cut in the middle so that both its start and its end stay in sight.
class FolderLabel::PathLine : public QWidget {
public:
    explicit PathLine(QWidget *parent) : QWidget(parent)
    {
        setFont(Font::system(11));
        // Ignored across: a long path neither widens the row nor keeps it from shrinking, it is
        // only cut more.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // The line may be shortened twice, by "~" and by the cut, so the tool tip and the accessible
    // name take the full path.
    void setPath(const QString &shown, const QString &full)
    {
        m_text = shown;
        ToolTip::set(this, full);
        setAccessibleName(full);
        updateGeometry();
        update();
    }

    // Worked out from the present width at each call, so painting and shownPath() agree after a
    // resize without anything being stored.
    QString shown() const { return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()); }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Color::inkSoft().current());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    QString m_text;
};

FolderLabel::FolderLabel(const QString &title, const QString &path, const std::optional<QString> &note,
                         QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_note(note)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSide, iconSide);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_first = new QLabel(this);
    // Rich text only for the note's colour; every part of it is escaped first.
    m_first->setTextFormat(Qt::RichText);
    m_first->setWordWrap(true);
    m_first->setFont(Font::system(13));
    m_first->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_first);
    m_pathLine = new PathLine(this);
    column->addWidget(m_pathLine);
    row->addLayout(column, 1);

    // Only now, with the icon label, the first line and the path line made: both calls write into
    // them. m_path is set here too, not in the initialiser list.
    setPath(path);
    showFirstLine();
}

void FolderLabel::setPath(const QString &path)
{
    m_path = path;
    m_pathLine->setPath(abbreviated(path), path);
    showIcon();
}

void FolderLabel::setNote(const std::optional<QString> &note)
{
    if (m_note == note)
        return;
    m_note = note;
    showFirstLine();
}

QString FolderLabel::firstLineText() const
{
    return m_note ? m_title + QStringLiteral(" · ") + *m_note : m_title;
}

// Defined here because PathLine is complete only in this file, and turning its pointer into a
// QWidget pointer needs the full class.
QWidget *FolderLabel::pathLine() const
{
    return m_pathLine;
}

QString FolderLabel::shownPath() const
{
    return m_pathLine->shown();
}

// With the home "/home/u", "/home/u/Notes" becomes "~/Notes" and "/home/u/" becomes "~". Both
// sides are cleaned before comparing, but a path outside the home folder is returned just as it
// was given.
QString FolderLabel::abbreviated(const QString &path, const QString &home)
{
    const QString cleanHome = QDir::cleanPath(home);
    // An empty home would turn "/etc" into "~/etc", and a home of "/" would turn the root itself
    // into "~".
    if (cleanHome.isEmpty() || cleanHome == QLatin1String("/"))
        return path;
    const QString clean = QDir::cleanPath(path);
    if (clean == cleanHome)
        return QStringLiteral("~");
    // The added slash keeps "/home/user2" from counting as lying under "/home/user".
    if (clean.startsWith(cleanHome + QLatin1Char('/')))
        return QLatin1Char('~') + clean.mid(cleanHome.size());
    return path;
}

QString FolderLabel::abbreviated(const QString &path)
{
    return abbreviated(path, Paths::home());
}

void FolderLabel::showFirstLine()
{
    QString html = m_title.toHtmlEscaped();
    if (m_note)
        html += QStringLiteral(" · <span style=\"color:%1\">%2</span>")
                    .arg(Color::inkSoft().current().name(), m_note->toHtmlEscaped());
    // Line breaks of a title stay breaks; nothing else in it means anything.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QPalette palette = m_first->palette();
    palette.setColor(QPalette::WindowText, Color::ink().current());
    m_first->setPalette(palette);
    m_first->setText(html);
    // Assistive tools get the plain text, without the markup and the escapes.
    m_first->setAccessibleName(firstLineText());
}

void FolderLabel::showIcon()
{
    const qreal ratio = devicePixelRatioF();
    const QFileIconProvider provider;
    // Tried in turn: the icon of the path itself, the general folder icon, then the program's own
    // drawing. A null icon and an icon that yields no pixmap both lead on to the next.
    QPixmap pixmap;
    // A folder that is not there (yet) still looks like one.
    for (const QIcon &icon : {provider.icon(QFileInfo(m_path)), provider.icon(QAbstractFileIconProvider::Folder)}) {
        if (!icon.isNull())
            pixmap = icon.pixmap(QSize(iconSide, iconSide), ratio);
        if (!pixmap.isNull())
            break;
    }
    if (pixmap.isNull()) {
        // A desktop without an icon theme still gets a folder.
        pixmap = Icon::pixmap(QStringLiteral("folder-01"), iconSide, Color::inkSoft().current(), ratio);
    }
    m_icon->setPixmap(pixmap);
}

void FolderLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The path line is not rebuilt here, as it reads its colour while painting. showFirstLine()
    // sets the palette of the child label, not of this widget, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        showFirstLine();
        showIcon();
    }
}
