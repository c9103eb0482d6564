/*
 * Offers two ways of adding glossary terms: a row for a single term and a panel for a pasted list.
 * Neither writes the glossary itself. GlossaryAddRow emits addRequested, and a refusal is handed
 * back to it through showRefusal(). PasteList calls the function it was built with, which returns
 * a refusal or nothing, and emits added() when nothing was refused. In PasteList, count() runs at
 * each change of the text and keeps m_count, on which both the button and add() depend.
 */
#include "settings/glossaryadding.h"

#include "library/glossary.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int popupPadding = 14;

// The paste editor: plain text on a faint rounded fill, 6 of room on every side.
class ListEditor : public QPlainTextEdit {
public:
    ListEditor()
    {
        setFrameShape(QFrame::NoFrame);
        setFont(Font::system(13));
        // Tab moves on to the button; otherwise it would type a tab into the list and hold the
        // keyboard focus in the editor.
        setTabChangesFocus(true);
        // The room around the text comes from the margins of EditorWell, so the document adds
        // none.
        document()->setDocumentMargin(0);
        // The class has no Q_OBJECT and so no translation context of its own; the text is looked
        // up under GlossaryAddRow.
        setAccessibleName(GlossaryAddRow::tr("Список терминов"));
        // Together with the transparent base colour set in recolor(), this lets the fill painted
        // by EditorWell show through.
        viewport()->setAutoFillBackground(false);
        ThinScrollBar::install(this);
        recolor();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QPlainTextEdit::changeEvent(event);
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
            recolor();
    }

private:
    // setPalette() sends a PaletteChange, which brings changeEvent() back here. The comparison
    // ends that circle: the second time the palette already matches and nothing is set.
    void recolor()
    {
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Color::ink().current());
        if (p != palette())
            setPalette(p);
    }
};

// The rounded fill behind the editor.
class EditorWell : public QWidget {
public:
    explicit EditorWell(QWidget *editor)
    {
        // The size is fixed, so the editor gets editorWidth and editorHeight less 12 each, and a
        // long list scrolls instead of stretching the panel.
        setFixedSize(PasteList::editorWidth, PasteList::editorHeight);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(editor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read at each painting and made 5 % opaque, so the fill follows the theme
        // without being stored.
        QColor fill = Color::ink().current();
        fill.setAlphaF(0.05);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill);
    }
};

} // namespace

// ---- GlossaryAddRow ---------------------------------------------------------------------------

GlossaryAddRow::GlossaryAddRow(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SettingsSection::rowInset, 8, SettingsSection::rowInset, 8);
    column->setSpacing(5);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_term = new AddField(tr("Новый термин"), tr("Термин: Kubernetes"), this);
    // The field takes its width from GlossaryRow, so the two stay equal when that constant
    // changes.
    m_term->setFixedWidth(GlossaryRow::termWidth);
    line->addWidget(m_term);
    auto *arrow = new Icon(QStringLiteral("arrow-left-02"), 14, this);
    arrow->setColor(Color::inkFaint());
    line->addWidget(arrow);
    m_wrong = new AddField(tr("Как слышится неверно"), tr("как слышится неверно, через запятую"), this);
    line->addWidget(m_wrong, 1);
    m_add = new CapsuleButton(tr("Добавить"), SecondaryButtonStyle{false}, this);
    line->addWidget(m_add);
    column->addLayout(line);

    m_refusal = new ThemedLabel(QString(), Color::recording(), Font::system(11.5), this);
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    column->addWidget(m_refusal);

    // Return in either field and a click on the button end in the same signal; the row itself
    // neither checks nor clears the fields.
    connect(m_term, &QLineEdit::returnPressed, this, &GlossaryAddRow::addRequested);
    connect(m_wrong, &QLineEdit::returnPressed, this, &GlossaryAddRow::addRequested);
    connect(m_add, &QAbstractButton::clicked, this, &GlossaryAddRow::addRequested);
    connect(m_term, &QLineEdit::textChanged, this, &GlossaryAddRow::follow);
    // An empty field sends no textChanged at the start, so the button is switched off by this
    // first call.
    follow();
}

void GlossaryAddRow::showRefusal(const std::optional<QString> &refusal)
{
    // No refusal empties the label as well as hiding it, so an old message cannot come back with a
    // later show().
    m_refusal->setText(refusal.value_or(QString()));
    m_refusal->setVisible(refusal.has_value());
}

QString GlossaryAddRow::refusal() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the row's window is not shown, and a standing refusal would read as none.
    return m_refusal->isHidden() ? QString() : m_refusal->text();
}

void GlossaryAddRow::follow()
{
    // Only the term counts: one that is empty after trimming keeps the button off, while the field
    // of wrong spellings may stay empty.
    m_add->setEnabled(!GlossaryInput::trimmed(m_term->text()).isEmpty());
}

// ---- PasteList --------------------------------------------------------------------------------

PasteList::PasteList(Add add, QWidget *parent)
    : QWidget(parent)
    , m_addList(std::move(add))
{
    setAccessibleName(tr("Вставить списком"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(popupPadding, popupPadding, popupPadding, popupPadding);
    column->setSpacing(10);

    column->addWidget(new ThemedLabel(tr("По одному в строке"), Color::ink(), Font::system(13, QFont::DemiBold), this));
    auto *hint = new ThemedLabel(tr("Как слышится неверно\u00A0— после «←»: «Трекер ← трикер, трекир»"), Color::inkSoft(),
                                 Font::system(11.5), this);
    // The hint and a refusal wrap at the editor's width, so the panel is as wide as the editor.
    hint->setWordWrap(true);
    hint->setFixedWidth(editorWidth);
    column->addWidget(hint);
    m_editor = new ListEditor;
    // The editor is made without a parent and is adopted by the layout of the well.
    column->addWidget(new EditorWell(m_editor));
    // Opened, the list takes the keys in its editor.
    setFocusProxy(m_editor);

    m_refusal = new ThemedLabel(QString(), Color::recording(), Font::system(11.5), this);
    m_refusal->setWordWrap(true);
    m_refusal->setFixedWidth(editorWidth);
    m_refusal->hide();
    column->addWidget(m_refusal);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    m_add = new CapsuleButton(tr("Добавить"), PrimaryButtonStyle{}, this);
    m_add->setToolTip(tr("Добавить всё (Ctrl+Enter)"));
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(m_add, &QAbstractButton::clicked, this, &PasteList::add);
    // The refusal is not touched here: it stays in sight while the user mends the text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { count(m_editor->toPlainText()); });
    // Return starts a new line in the list; the list is added with Ctrl+Enter or the button.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Two shortcuts, because Qt tells the main Return key from the Enter key of the number
        // pad.
        auto *shortcut = new QShortcut(keys, this);
        // The focus is in the editor, a child of this panel, so a shortcut bound to the panel
        // alone would not fire. Elsewhere in the window the keys keep their meaning.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PasteList::add);
    }
    // Sets the starting state, as no textChanged has come yet: a count of 0, the plain label and
    // the button off.
    count(QString());
}

QString PasteList::refusal() const
{
    return m_refusal->isHidden() ? QString() : m_refusal->text();
}

void PasteList::add()
{
    // The shortcuts call add() directly and so pass by the disabled button; an empty list has to
    // be stopped here.
    if (m_count == 0)
        return;
    // The function gets the whole text as typed, not the entries counted for the label.
    if (const std::optional<QString> refused = m_addList(m_editor->toPlainText())) {
        // Nothing was added: the list stays open with the text, so the line can be mended.
        m_refusal->setText(*refused);
        m_refusal->show();
        return;
    }
    // The text is left in the editor; what happens to the panel now is up to whoever receives the
    // signal.
    Q_EMIT added();
}

void PasteList::count(const QString &text)
{
    // Counted with Glossary::entries(), so the label gives the number of entries, not of lines:
    // with 3 entries found the button reads "Добавить 3", with none it loses the number and is
    // switched off.
    m_count = int(Glossary::entries(text).size());
    m_add->setText(m_count > 0 ? tr("Добавить %1").arg(m_count) : tr("Добавить"));
    m_add->setEnabled(m_count > 0);
    // The label's width changes with the number, so the layout is told to ask for the button's
    // size again.
    m_add->updateGeometry();
}
