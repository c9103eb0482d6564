#include "settings/libraryrows.h"

#include "services/filemanager.h"
#include "settings/confirmationdialog.h"
#include "settings/folderlabel.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QApplication>
#include <QHBoxLayout>


LibraryRows::LibraryRows(SettingsSection &section, LibraryLocation &location, AudioRetention &retention,
                         QWidget *dialogs, QObject *parent)
    : QObject(parent)
    , m_location(location)
    , m_retention(retention)
    , m_dialogs(dialogs)
{
    SettingsRow *folderRow = section.addRow(QString());
    m_folder = new FolderLabel(tr("Папка встреч"), location.root(), retention.used());
    folderRow->addContent(m_folder);
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_reveal = new CapsuleButton(tr("Показать"), SecondaryButtonStyle{false}, buttons);
    m_reveal->setToolTip(tr("Показать в файловом менеджере"));
    row->addWidget(m_reveal);
    m_move = new CapsuleButton(tr("Перенести…"), SecondaryButtonStyle{false}, buttons);
    row->addWidget(m_move);
    folderRow->setTrailing(buttons);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { FileManager::show(m_location.root()); });
    connect(m_move, &QAbstractButton::clicked, &m_location, &LibraryLocation::chooseLibraryFolder);

    m_movingRow = section.addRow(tr("Переношу встречи…"), new Spinner(16));
    m_checkingRow = section.addRow(tr("Проверяю, хватит ли там места…"), new Spinner(16));

    m_problemRow = section.addRow(QString());
    m_problemLine = new QWidget;
    auto *line = new QHBoxLayout(m_problemLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *alert = new Icon(QStringLiteral("alert-02-solid"), 16, m_problemLine);
    alert->setColor(Color::warning());
    line->addWidget(alert, 0, Qt::AlignTop);
    m_problem = new ThemedLabel(QString(), Color::ink(), Font::system(13), m_problemLine);
    m_problem->setWordWrap(true);
    line->addWidget(m_problem, 1);
    m_problemRow->addContent(m_problemLine);
    // A refusal comes after the folder dialog, or after the measuring: it is announced, and the
    // mark and the label are not read again.
    Accessibility::markNotice(m_problemLine);
    Accessibility::hide(alert);
    Accessibility::hide(m_problem);

    m_keep = new SettingsCombo(tr("Хранить звук"));
    for (const AudioRetention::Choice &choice : AudioRetention::choices())
        m_keep->addOption(choice.title, QString::number(choice.days));
    SettingsRow *keep = section.addRow(tr("Хранить звук"), m_keep);
    keep->setSubtitle(tr("Потом звук удаляется, стенограмма и резюме остаются"));
    connect(m_keep, &SettingsCombo::picked, this, [this](const QString &value) {
        m_retention.choose(value.toLongLong());
        // The picker stays on the stored value until the user confirms.
        followRetention();
    });

    connect(&m_location, &LibraryLocation::changed, this, &LibraryRows::followLocation);
    connect(&m_retention, &AudioRetention::usedChanged, this, [this] { m_folder->setNote(m_retention.used()); });
    connect(&m_retention, &AudioRetention::keepAudioChanged, this, &LibraryRows::followRetention);
    connect(&m_retention, &AudioRetention::pendingChanged, this, &LibraryRows::followRetention);
    followLocation();
    followRetention();
}

QString LibraryRows::problemText() const
{
    return m_problemRow->isHidden() ? QString() : m_problem->text();
}

void LibraryRows::followLocation()
{
    // "Перенести…" waits while the target is measured, and a button that waits hands the
    // keyboard on to the next control; it takes it back when the measuring ends, unless the
    // person has moved it meanwhile.
    const bool can = m_location.canMove();
    if (!can && m_move->hasFocus()) {
        m_move->setEnabled(false);
        m_handedOn = QApplication::focusWidget();
    } else {
        m_move->setEnabled(can);
    }
    if (can) {
        if (m_handedOn && QApplication::focusWidget() == m_handedOn)
            m_move->setFocus(Qt::OtherFocusReason);
        m_handedOn = nullptr;
    }
    m_move->setToolTip(m_location.moveToolTip());
    m_movingRow->setVisible(m_location.isMoving() && !m_location.moveProblem());
    m_checkingRow->setVisible(m_location.isChecking());
    const std::optional<QString> problem = m_location.moveProblem();
    const QString text = problem.value_or(QString());
    const bool told = problem && (text != m_problem->text() || m_problemRow->isHidden());
    m_problem->setText(text);
    m_problemLine->setAccessibleName(text);
    if (told)
        Accessibility::announce(m_problemLine);
    m_problemRow->setVisible(problem.has_value());
    if (m_location.pendingMove() && !m_moveConfirmation)
        confirmMove();
}

void LibraryRows::confirmMove()
{
    const QString target = *m_location.pendingMove();
    QPointer<LibraryLocation> location(&m_location);
    m_moveConfirmation = ConfirmationDialog::ask(
        m_dialogs, LibraryLocation::confirmationTitle(target), LibraryLocation::confirmationMessage(),
        LibraryLocation::confirmationAction(), false,
        [location] {
            if (location)
                location->confirmMove();
        },
        [location] {
            if (location)
                location->cancelMove();
        });
}

void LibraryRows::followRetention()
{
    m_keep->setValue(QString::number(m_retention.keepAudio()));
    if (m_retention.pending() && !m_retentionConfirmation)
        confirmRetention();
}

void LibraryRows::confirmRetention()
{
    QPointer<AudioRetention> retention(&m_retention);
    m_retentionConfirmation = ConfirmationDialog::ask(
        m_dialogs, m_retention.pendingTitle(), AudioRetention::confirmationMessage(),
        AudioRetention::confirmationAction(), true,
        [retention] {
            if (retention)
                retention->confirm();
        },
        [retention] {
            if (retention)
                retention->cancel();
        });
}
