/*
 * Shows the choice between cloud and local recognition and the state of the components it needs.
 * look() decides the texts, the error and the kind of control, and refresh() gathers the values
 * for it and puts the result on the widgets. Choices go to the model, whose signals lead back to
 * refresh(), as does a change of the "cloudURL" setting. m_look keeps the last result, so that the
 * control on the right is rebuilt only when its kind changes. Small painted widgets show progress
 * of unknown length and its latest line.
 */
#include "onboarding/enginestep.h"

#include "engine/engine.h"
#include "engine/setup.h"
#include "onboarding/cloudaddressfield.h"
#include "onboarding/cloudtexts.h"
#include "onboarding/onboardingpanel.h"
#include "ui/paragraph.h"
#include "permissions/views/fadingslot.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/segmentedpicker.h"
#include "ui/themedlabel.h"
#include "ui/weblink.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A thin bar with a stretch of the accent sliding along it: work under way, of unknown length.
// It stands still while the desktop asks to reduce motion.
class BusyBar : public QWidget {
public:
    BusyBar()
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // 1000 / 30 gives a tick of 33 ms, and 45 ticks make one pass, so the accent crosses the
        // bar in about 1.5 s.
        m_timer.setInterval(1000 / 30);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_phase = std::fmod(m_phase + 1.0 / 45, 1.0);
            update();
        });
    }

protected:
    // The timer runs only while the bar is shown. The wish for less motion is read here, so a
    // change made while the bar is visible takes effect when it is next shown.
    void showEvent(QShowEvent *) override
    {
        if (!ReduceMotion::isOn())
            m_timer.start();
    }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, width(), height());
        QPainterPath shape;
        shape.addRoundedRect(track, 2, 2);
        painter.setClipPath(shape);
        painter.fillPath(shape, Color::well().current());
        const qreal stretch = width() * 0.3;
        // The stretch starts just off the left edge and ends just off the right, so the wrap from
        // 1 to 0 is not seen. Example: at width 200 the stretch is 60, and x goes from -60 at
        // phase 0 to 200 at phase 1; the starting 0.35 gives 31.
        const qreal x = -stretch + (width() + stretch) * m_phase;
        painter.fillRect(QRectF(x, 0, stretch, height()), Color::accent().current());
    }

private:
    QTimer m_timer;
    // Not 0, where the accent would lie outside the bar: a bar that stands still must show it.
    qreal m_phase = 0.35;
};

QWidget *readyMark(const QString &text)
{
    auto *mark = new QWidget;
    auto *row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new Icon(QStringLiteral("checkmark-circle-02-solid"), 16);
    icon->setColor(Color::success());
    row->addWidget(icon);
    row->addWidget(new ThemedLabel(text, Color::success(), Font::system(12, QFont::Medium)));
    mark->setAccessibleName(text);
    return mark;
}

QWidget *working(const QString &text)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new Spinner(14));
    row->addWidget(new ThemedLabel(text, Color::inkSoft(), Font::system(12, QFont::Medium)));
    box->setAccessibleName(text);
    return box;
}

} // namespace

// The installation's latest progress line on one line, cut in the middle when too long.
class ElidedDetail : public QWidget {
public:
    ElidedDetail()
    {
        // A long line must not widen the step: the layout ignores the text's width, and the line
        // is cut to the room there is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(Font::monospaced(10.5)).height())));
    }

    void setText(const QString &text)
    {
        m_text = text;
        setToolTip(text);
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont font = Font::monospaced(10.5);
        painter.setFont(font);
        painter.setPen(Color::inkSoft().current());
        // Cut at paint time, so that the line fits the width after a resize; m_text and the
        // tooltip keep it whole.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(m_text, Qt::ElideMiddle, width()));
    }

private:
    QString m_text;
};

QUrl EngineStep::uvInstallPage()
{
    return QUrl(QStringLiteral("https://docs.astral.sh/uv/getting-started/installation/"));
}

// Decides from its arguments, though the cloud subtitle also reads the address setting through
// CloudTexts. `address` changes the note alone; `ready` is expected to include uv, as refresh()
// computes it.
EngineStep::Look EngineStep::look(bool cloud, bool address, const OnboardingModel::Job &job, bool hasUV, bool ready)
{
    Look look;
    // Only what the program can do itself is promised: uv is the user's to install.
    if (cloud)
        look.subtitle = CloudTexts::recognition();
    else if (hasUV)
        look.subtitle = tr("Расшифровка идёт прямо на этом компьютере, без облака. Всё нужное для неё поставлю сам.");
    else
        look.subtitle = tr("Расшифровка идёт прямо на этом компьютере, без облака. Сначала нужен uv\u00A0— остальное "
                           "поставлю сам.");
    look.why = cloud ? tr("Готовят звук к распознаванию\u00A0— меньше 100 МБ")
                     : tr("Распознают речь прямо на этом компьютере\u00A0— около 3 ГБ");
    look.running = job.isRunning();
    // Components and address are told apart: with everything installed but no cloud address, the
    // control still says ready, while the note does not promise that transcription starts at once.
    if (look.running)
        look.note = {QStringLiteral("hourglass"), tr("Можно идти дальше\u00A0— загрузка продолжится сама"), Color::inkSoft()};
    else if (ready && (address || !cloud))
        look.note = {QStringLiteral("checkmark-circle-02"), tr("Всё на месте\u00A0— расшифровка начнётся сразу"),
                     Color::success()};
    else
        look.note = {QStringLiteral("information-circle"), tr("Один раз: дальше расшифровка начинается сразу"),
                     Color::inkSoft()};
    // Missing uv outranks a failed job, since uv has to be there before the rest can be installed.
    // The command goes with this error alone; a failed job shows its own message.
    if (!hasUV) {
        look.error = tr("Сначала нужен uv");
        look.command = Setup::uvCommandLines();
    } else if (job.isFailed())
        look.error = job.message();
    // The first match wins. Example: a running job without uv shows the work mark, while the error
    // and the command for uv stand beside it; with uv there, a failed job that left the set-up
    // unready offers another try.
    if (look.running)
        look.trailing = Look::Trailing::Working;
    else if (!hasUV)
        look.trailing = Look::Trailing::HowToInstall;
    else if (ready)
        look.trailing = Look::Trailing::Ready;
    else
        look.trailing = job.isFailed() ? Look::Trailing::Retry : Look::Trailing::Install;
    return look;
}

EngineStep::EngineStep(OnboardingModel &model, QWidget *parent) : StepScreen(parent), m_model(model)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_picker = new SegmentedPicker(tr("Где распознавать"), {tr("В облаке Talvoren"), tr("На этом компьютере")});
    m_picker->setCurrent(model.recognition() == Recognition::Cloud ? 0 : 1);
    connect(m_picker, &SegmentedPicker::activated, this, [this](int index) {
        // The model comes first: its recognitionChanged leads to refresh(), which shows the
        // address panel, and the field can take the focus only once it is visible.
        m_model.setRecognition(index == 0 ? Recognition::Cloud : Recognition::Local);
        // The cloud chosen without its address: the caret waits where it goes.
        if (index == 0 && !CloudAddress::isSet())
            m_address->field()->setFocus(Qt::OtherFocusReason);
    });
    stack->addWidget(m_picker);

    auto *addressPanel = new OnboardingPanel(16);
    m_address = new CloudAddressField;
    addressPanel->content()->addSpacing(16);
    addressPanel->content()->addWidget(m_address);
    addressPanel->content()->addSpacing(16);
    m_addressPanel = addressPanel;
    stack->addWidget(m_addressPanel);

    auto *panel = new OnboardingPanel(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    const QMargins room = IconTile::shadowMargins();
    row->setContentsMargins(0, 13 - room.top(), 0, 13);
    row->addWidget(new IconTile(QStringLiteral("ai-transcribe-audio"), Color::accent(), 36), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(new ThemedLabel(tr("Компоненты распознавания"), Color::ink(), Font::system(14, QFont::DemiBold)));
    m_why = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12));
    m_why->setWordWrap(true);
    lines->addWidget(m_why);
    m_progress = new QWidget;
    auto *progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 5, 0, 0);
    progress->setSpacing(3);
    progress->addWidget(new BusyBar);
    m_detail = new ElidedDetail;
    progress->addWidget(m_detail);
    lines->addWidget(m_progress);
    m_error = new Paragraph(QString(), Color::recording(), Font::system(11.5));
    m_error->setMaximumLines(2);
    lines->addWidget(m_error);
    m_command = new ThemedLabel(QString(), Color::ink(), Font::monospaced(11.5));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setToolTip(tr("Команда для терминала"));
    lines->addWidget(m_command);
    row->addLayout(lines, 1);
    row->addSpacing(12);
    m_trailing = new FadingSlot;
    // Controls narrower than 96 share one width, so the text beside them keeps its place when they
    // change.
    m_trailing->setMinimumWidth(96);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    panel->content()->addLayout(row);
    stack->addWidget(panel);

    m_layout = new StepLayout(QStringLiteral("cpu"), Color::brandOrange(), tr("Распознавание"), QString(), std::nullopt,
                              content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    connect(&m_model, &OnboardingModel::recognitionChanged, this, [this](Recognition recognition) {
        m_picker->setCurrent(recognition == Recognition::Cloud ? 0 : 1);
        refresh();
    });
    connect(&m_model, &OnboardingModel::engineVersionChanged, this, &EngineStep::refresh);
    connect(&m_model, &OnboardingModel::prepareJobChanged, this, &EngineStep::refresh);
    connect(&m_model, &OnboardingModel::prepareDetailChanged, this, &EngineStep::refresh);
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        // The notifier passes the key that changed; of the settings this step needs the address,
        // on which the subtitle and the note depend.
        if (key == QLatin1String("cloudURL"))
            refresh();
    });
    refresh();
}

QString EngineStep::command() const
{
    // isHidden() asks whether refresh() hid the label, whereas isVisible() would also be false
    // while the step itself is off screen.
    return m_command->isHidden() ? QString() : m_command->text();
}

QWidget *EngineStep::trailing() const
{
    return m_trailing->control();
}

QString EngineStep::detail() const
{
    return m_detail->text();
}

void EngineStep::refresh()
{
    // The tools and the markers are looked at again only when the model says the set-up may
    // have changed; nothing polls the disk.
    const bool hasUV = m_model.hasUV();
    // All three are needed: uv present but FFmpeg missing gives false, and the control then offers
    // to install instead of showing the ready mark.
    const bool ready = hasUV && m_model.hasFFmpeg() && Engine::isPrepared();
    const bool cloud = m_model.recognition() == Recognition::Cloud;
    const Look look = EngineStep::look(cloud, CloudAddress::isSet(), m_model.prepareJob(), hasUV, ready);

    m_layout->setSubtitle(look.subtitle);
    m_layout->setNote(look.note);
    m_why->setText(look.why);
    m_progress->setVisible(look.running);
    m_detail->setText(m_model.prepareDetail());
    // The line sits inside m_progress, so it appears only while a job runs and has text to show.
    m_detail->setVisible(!m_model.prepareDetail().isEmpty());
    m_error->setText(look.error.value_or(QString()));
    m_error->setToolTip(look.error.value_or(QString()));
    m_error->setVisible(look.error.has_value());
    m_command->setText(look.command.value_or(QString()));
    m_command->setVisible(look.command.has_value());
    m_addressPanel->setVisible(cloud);
    // Progress lines lead here again and again; a new control each time would restart the spinner.
    // m_hasLook is false for the first control alone, when there is nothing to replace, and m_look
    // is overwritten only after this comparison.
    if (!m_hasLook || look.trailing != m_look.trailing)
        m_trailing->setControl(makeTrailing(look.trailing), m_hasLook);
    m_look = look;
    m_hasLook = true;
}

// Makes a new control at each call, without a parent; refresh() hands it to the slot. Install and
// retry differ in caption alone, since both start the same install().
QWidget *EngineStep::makeTrailing(Look::Trailing trailing)
{
    switch (trailing) {
    case Look::Trailing::Working:
        return working(tr("Ставлю…"));
    case Look::Trailing::Ready:
        return readyMark(tr("Готово"));
    case Look::Trailing::HowToInstall: {
        auto *button = new CapsuleButton(tr("Как поставить"), SecondaryButtonStyle{false});
        button->setToolTip(tr("Страница установки uv\u00A0— одна команда в терминале"));
        connect(button, &QAbstractButton::clicked, this, [] { openWebLink(uvInstallPage()); });
        return button;
    }
    case Look::Trailing::Install:
    case Look::Trailing::Retry: {
        auto *button = new CapsuleButton(trailing == Look::Trailing::Retry ? tr("Повторить") : tr("Установить"),
                                         PrimaryButtonStyle{Color::accent(), false});
        button->setToolTip(tr("Скачать заранее\u00A0— первая запись расшифруется без ожидания"));
        connect(button, &QAbstractButton::clicked, this, [this] { m_model.install(); });
        return button;
    }
    }
    return nullptr;
}
