#include "onboarding/summarystep.h"

#include "onboarding/cloudtexts.h"
#include "onboarding/keytest.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingpanel.h"
#include "onboarding/steplayout.h"
#include "ui/crossfade.h"
#include "ui/icon.h"
#include "ui/segmentedpicker.h"
#include "ui/spring.h"
#include "ui/themedlabel.h"
#include "ui/weblink.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QWidget *caption(const QString &text)
{
    return new ThemedLabel(text, Color::inkSoft(), Font::system(12, QFont::DemiBold));
}

} // namespace

// The row of the key: the key icon and the password field on a sunken, rounded ground whose
// border turns to the accent while the field has the focus.
class KeyRow : public QWidget {
public:
    KeyRow(QLineEdit *field) : m_field(field), m_icon(new Icon(QStringLiteral("key-01"), 15)), m_focus(Spring{0.2, 0.85})
    {
        setFixedHeight(38);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(10);
        row->addWidget(m_icon);
        row->addWidget(field, 1);
        field->installEventFilter(this);
        m_focus.reset(0.0);
        connect(&m_focus, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_amount = v.toReal();
            update();
        });
        follow();
    }

    bool focused() const { return m_field->hasFocus(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            follow();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor well = Color::well().current();
        well.setAlphaF(0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(well);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        QColor quiet = Color::ink().current();
        quiet.setAlphaF(0.12);
        const qreal amount = qBound(0.0, m_amount, 1.0);
        const QColor accent = Color::accent().current();
        const QColor border = QColor::fromRgbF(quiet.redF() + (accent.redF() - quiet.redF()) * amount,
                                               quiet.greenF() + (accent.greenF() - quiet.greenF()) * amount,
                                               quiet.blueF() + (accent.blueF() - quiet.blueF()) * amount,
                                               quiet.alphaF() + (1 - quiet.alphaF()) * amount);
        painter.setPen(QPen(border, 1 + 0.5 * amount));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, 9.25, 9.25);
    }

private:
    void follow()
    {
        m_icon->setColor(m_field->hasFocus() ? ThemeColor(Color::ink()) : ThemeColor(Color::inkSoft()));
        m_focus.retarget(m_field->hasFocus() ? 1.0 : 0.0);
    }

    QLineEdit *m_field;
    Icon *m_icon;
    SpringAnimation m_focus;
    qreal m_amount = 0;
};

// The line under the key that says how its test went; 18 high whatever it shows.
class KeyStatusLine : public QWidget {
public:
    KeyStatusLine()
        : m_spinner(new Spinner(12)), m_icon(new Icon(QString(), 14)), m_text(new QLabel), m_fade(new CrossFade(this, Spring{0.2, 0.85}))
    {
        setFixedHeight(18);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(m_spinner);
        row->addWidget(m_icon);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setFont(Font::system(12, QFont::Medium));
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_text, 1);
    }

    void show(const SummaryStep::StatusLook &look)
    {
        using Mark = SummaryStep::StatusLook::Mark;
        if (m_shown && *m_shown == look)
            return;
        // The old status fades out as the new one fades in.
        if (m_shown)
            m_fade->begin();
        m_shown = look;
        m_spinner->setVisible(look.mark == Mark::Spinner);
        m_icon->setVisible(look.mark == Mark::Ok || look.mark == Mark::Problem);
        ThemeColor color = Color::inkSoft();
        if (look.mark == Mark::Ok) {
            m_icon->setName(QStringLiteral("checkmark-circle-02-solid"));
            color = Color::success();
        } else if (look.mark == Mark::Problem) {
            m_icon->setName(QStringLiteral("alert-02-solid"));
            color = Color::warning();
        }
        m_color = color;
        m_icon->setColor(color);
        m_full = look.text;
        setToolTip(look.help);
        setAccessibleName(look.text);
        recolor();
        cut();
    }

    CrossFade *fade() const { return m_fade; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        cut();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ApplicationPaletteChange)
            recolor();
    }

private:
    void recolor()
    {
        QPalette p = m_text->palette();
        p.setColor(QPalette::WindowText, m_color.resolve());
        m_text->setPalette(p);
    }
    // A long problem stays on one line, cut at its end.
    void cut()
    {
        const int room = qMax(0, m_text->width());
        m_text->setText(room > 0 ? QFontMetricsF(m_text->font()).elidedText(m_full, Qt::ElideRight, room) : m_full);
    }

    Spinner *m_spinner;
    Icon *m_icon;
    QLabel *m_text;
    QString m_full;
    ThemeColor m_color = Color::inkSoft();
    CrossFade *m_fade;
    std::optional<SummaryStep::StatusLook> m_shown;
};

SummaryStep::StatusLook SummaryStep::statusLook(const std::optional<Setup::Status> &status, bool hasKey,
                                                const std::optional<QString> &problem)
{
    if (problem)
        return {StatusLook::Mark::Problem, *problem, *problem};
    if (!status) {
        // A blank that keeps the line's height while the test waits.
        return hasKey ? StatusLook{StatusLook::Mark::None, QStringLiteral(" "), {}}
                      : StatusLook{StatusLook::Mark::None, tr("Вставь ключ\u00A0— проверю сразу"), {}};
    }
    if (status->isChecking())
        return {StatusLook::Mark::Spinner, tr("Проверяю ключ…"), {}};
    if (status->isOk())
        return {StatusLook::Mark::Ok, status->text(), {}};
    return {StatusLook::Mark::Problem, status->text(), status->text()};
}

QString SummaryStep::keyNote(bool hasKey, bool keySaved)
{
    if (!hasKey)
        return tr("Без ключа будет только стенограмма");
    return keySaved ? tr("Ключ уже сохранён") : tr("Ключ сохранится, когда нажмёшь «Дальше»");
}

QString SummaryStep::placeholder(SummaryProvider provider)
{
    switch (provider) {
    case SummaryProvider::OpenAI:
        return QStringLiteral("sk-…");
    case SummaryProvider::OpenRouter:
        return QStringLiteral("sk-or-…");
    case SummaryProvider::Cloud:
        break;
    }
    return {};
}

SummaryStep::SummaryStep(OnboardingModel &model, std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent), m_model(model), m_test(new KeyTest(std::move(clock), this))
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *panel = new OnboardingPanel(16);
    auto *column = panel->content();
    column->addSpacing(16);
    column->addWidget(caption(tr("Сервис")));
    column->addSpacing(8);
    QStringList options;
    for (SummaryProvider provider : SummaryProvider::allCases())
        options.append(Setup::displayName(provider));
    m_picker = new SegmentedPicker(tr("Сервис"), options);
    column->addWidget(m_picker);

    m_keyPart = new QWidget;
    auto *key = new QVBoxLayout(m_keyPart);
    key->setContentsMargins(0, 16, 0, 0);
    key->setSpacing(0);
    key->addWidget(caption(tr("Ключ API")));
    key->addSpacing(8);
    m_field = new QLineEdit;
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setFrame(false);
    m_field->setFont(Font::monospaced(13.5));
    m_field->setAccessibleName(tr("Ключ API"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    palette.setColor(QPalette::Text, Color::ink().current());
    m_field->setPalette(palette);
    m_row = new KeyRow(m_field);
    key->addWidget(m_row);
    key->addSpacing(10);
    m_status = new KeyStatusLine;
    key->addWidget(m_status);
    column->addWidget(m_keyPart);
    column->addSpacing(16);
    stack->addWidget(panel);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(0);
    m_note = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12));
    line->addWidget(m_note);
    line->addStretch();
    m_link = new TextButton(tr("Где взять ключ"), Font::system(12), Color::ink());
    m_link->setIconName(QStringLiteral("arrow-up-right-01"), 12, 4);
    m_link->setIconTrailing(true);
    connect(m_link, &QAbstractButton::clicked, this, [this] { openWebLink(m_model.provider().keysURL()); });
    line->addWidget(m_link);
    stack->addLayout(line);

    m_layout = new StepLayout(QStringLiteral("ai-brain-02"), Color::accent(), tr("Резюме и чат"), QString(),
                              std::nullopt, content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    // The field shows the stored key on the first visit and what the user left in it later.
    m_model.loadKey(false);
    m_field->setText(m_model.key());
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setKey(text); });
    connect(m_picker, &SegmentedPicker::activated, this,
            [this](int index) { m_model.setProvider(SummaryProvider::allCases().value(index, SummaryProvider::Cloud)); });
    connect(&m_model, &OnboardingModel::providerChanged, this, &SummaryStep::providerChanged);
    connect(&m_model, &OnboardingModel::keyChanged, this, [this](const QString &key) {
        if (m_field->text() != key)
            m_field->setText(key);
        m_test->restart(m_model.provider(), key);
        refresh();
    });
    connect(&m_model, &OnboardingModel::recognitionChanged, this, &SummaryStep::refresh);
    connect(&m_model, &OnboardingModel::savedKeyChanged, this, &SummaryStep::refresh);
    connect(&m_model, &OnboardingModel::keyProblemChanged, this, &SummaryStep::showStatus);
    connect(m_test, &KeyTest::statusChanged, this, &SummaryStep::showStatus);

    m_test->restart(m_model.provider(), m_model.key());
    refresh();
}

SummaryStep::~SummaryStep() = default;

void SummaryStep::providerChanged()
{
    // The newly chosen provider's stored key, or an empty field; the test starts over with it.
    m_model.loadKey(true);
    m_test->restart(m_model.provider(), m_model.key());
    refresh();
}

QString SummaryStep::note() const
{
    return m_note->text();
}

bool SummaryStep::keyShown() const
{
    return !m_keyPart->isHidden();
}

void SummaryStep::refresh()
{
    const SummaryProvider provider = m_model.provider();
    const bool cloud = !provider.keychainAccount();
    m_picker->setCurrent(int(SummaryProvider::allCases().indexOf(provider)));
    m_layout->setSubtitle(cloud ? CloudTexts::summaries()
                                : tr("Решения, задачи и ответы по встречам пишет нейросеть\u00A0— по твоему ключу. Это "
                                     "по желанию."));
    // What leaves this computer depends on where speech is recognised, not on the provider.
    const QString privacy = m_model.recognition() == Recognition::Local
        ? tr("В сеть уходит только текст стенограммы, звук остаётся на этом компьютере. Ключ хранится в системном "
             "хранилище паролей.")
        : CloudTexts::recognition();
    m_layout->setNote(Note{QStringLiteral("security-lock"), privacy, Color::inkSoft()});

    m_keyPart->setVisible(!cloud);
    m_note->setVisible(!cloud);
    m_link->setVisible(!cloud);
    m_field->setPlaceholderText(placeholder(provider));
    m_note->setText(keyNote(m_model.hasKey(), m_model.keySaved()));
    m_link->setToolTip(provider.keysURL().toString());
    showStatus();
}

CrossFade *SummaryStep::statusFade() const
{
    return m_status->fade();
}

void SummaryStep::showStatus()
{
    m_statusLook = statusLook(m_test->status(), m_model.hasKey(), m_model.keyProblem());
    m_status->show(m_statusLook);
}
