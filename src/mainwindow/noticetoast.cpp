#include "mainwindow/noticetoast.h"

#include "library/library.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/spring.h"
#include "ui/themedlabel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

NoticeToast::NoticeToast(Library &library, QWidget *parent)
    : FloatingCapsule(parent)
    , m_library(library)
    , m_slide(new SpringAnimation(Spring{0.25, 0.85}, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    m_mark = new Icon(doneMark, 15, this);
    m_mark->setColor(Color::success());
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_label = new ThemedLabel(QString(), Color::ink(), Font::system(13, QFont::Medium), this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // A screen reader hears the whole notice as the toast comes, done or refused alike; the
    // mark and the label are not read again.
    Accessibility::markNotice(this);
    Accessibility::hide(m_mark);
    Accessibility::hide(m_label);
    // Two lines or more round their corners as one line does its ends.
    setMaxRadius(height / 2.0);

    // The effect is on only while the toast comes or goes.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_presence = v.toReal();
        const qreal opacity = qBound(0.0, m_presence, 1.0);
        m_opacity->setOpacity(opacity);
        m_opacity->setEnabled(opacity < 1);
        setVisible(m_presence > 0.001 || m_library.notice().has_value());
        place();
    });
    m_slide->reset(0.0);
    connect(&library, &Library::noticeChanged, this, &NoticeToast::follow);
    parent->installEventFilter(this);
    hide();
    follow();
}

QString NoticeToast::text() const
{
    return m_text;
}

QString NoticeToast::mark() const
{
    return m_mark->name();
}

QString NoticeToast::shownText() const
{
    return m_label->text();
}

void NoticeToast::follow()
{
    const std::optional<QString> notice = m_library.notice();
    if (notice) {
        m_text = *notice;
        const bool done = m_library.noticeKind() == Library::NoticeKind::Done;
        m_mark->setName(done ? doneMark : refusedMark);
        m_mark->setColor(done ? Color::success() : Color::warning());
        m_label->setText(m_text);
        setAccessibleName(m_text);
        Accessibility::announce(this);
        adjustSize();
        raise();
        show();
        place();
    }
    m_slide->retarget(notice ? 1.0 : 0.0);
}

QStringList NoticeToast::wrapped(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // A path has few spaces; a long one breaks wherever the line ends.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << text;
    return lines;
}

void NoticeToast::place()
{
    const QWidget *column = parentWidget();
    if (!column)
        return;
    const QMargins shadow = contentsMargins();
    // The whole text on one line when it fits the column with some room at either side, else
    // on as many lines as it takes: a path or a reason cut short would say something else.
    m_label->setText(m_text);
    const int widest = column->width() - 2 * sideRoom;
    int width = sizeHint().width();
    qsizetype lines = 1;
    if (width > widest && widest > 0) {
        const int labelRoom = m_label->sizeHint().width() - (width - widest);
        const QStringList broken = wrapped(m_text, m_label->font(), labelRoom);
        lines = broken.size();
        m_label->setText(broken.join(u'\n'));
        width = std::min(sizeHint().width(), widest);
    }
    const int capsuleHeight = height + int(lines - 1) * m_label->fontMetrics().lineSpacing();
    const QSize size(width, capsuleHeight + shadow.top() + shadow.bottom());
    resize(size);
    const int inPlace = column->height() - bottomSpace - capsuleHeight - shadow.top();
    // Hidden, the capsule lies just below the bottom edge.
    const int away = column->height() - shadow.top() + 2;
    const qreal p = m_presence;
    move((column->width() - size.width()) / 2, int(std::round(away + (inPlace - away) * p)));
}

bool NoticeToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return FloatingCapsule::eventFilter(watched, event);
}
