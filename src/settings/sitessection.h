#pragma once
// The section "Сайты созвонов" of the recording tab: the list of sites on which a browser that
// takes the microphone counts as being in a call ("autoRecordSites", one rule per line). It
// offers the known meeting services as checkboxes (folded under a disclosure row), the user's
// own sites as removable rows and a field to add one. Every edit is one operation of
// AutoRecordSites on the whole list text, stored at once; lines without a rule (comments)
// survive every edit. With nothing stored the section shows the default list, which is written
// only by the first edit. Sites are shown as plain text. A row of an own site that comes or goes
// opens or closes with a short spring (a jump while the desktop asks to reduce motion); a row
// on its way out is no longer one of ownRows(). GUI thread only.

#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/checkbox.h"

#include <QList>
#include <QStringList>

#include <functional>

class CapsuleButton;
class QLineEdit;
struct WebPlatform;

class SitesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit SitesSection(QWidget *parent = nullptr);

    // The text both the footer and the add field give as an example.
    static inline const QString exampleSite = QStringLiteral("example.com/call");

    DisclosureRow *servicesRow() const { return m_servicesRow; }
    SettingsFlag &servicesShown() { return m_shown; }
    QWidget *servicesGrid() const { return m_grid; }
    // The checkboxes of the known services, in table order.
    const QList<CheckBox *> &serviceBoxes() const { return m_boxes; }
    // The rows of the user's own sites, in list order, and the site each stands for; rows on
    // their way out are not among them.
    QList<SettingsRow *> ownRows() const;
    static QString siteOf(const SettingsRow *row);
    QLineEdit *field() const { return m_field; }
    CapsuleButton *addButton() const { return m_add; }

    // Whether a known service is on: one of its sites is among the list's rules.
    bool isOn(const WebPlatform &platform) const;
    // Switches a known service on or off in the list.
    void setOn(const WebPlatform &platform, bool on);
    // Adds the site typed in the field: refused with the bell (the text stays), else stored and
    // the field emptied.
    void addSite();
    // Removes every line of an own site.
    void removeSite(const QString &site);

    // What a refusal sounds like; the desktop's bell unless a test listens instead.
    void setBell(std::function<void()> bell);

    // "все 11" or "<n> из 11".
    static QString countText(int on, int all);

private:
    QString sites() const;
    void store(const QString &text);
    void follow();
    void followField();
    SettingsRow *makeOwnRow(const QString &site);
    // Opens a new row from nothing, or closes a row and takes it out of the box.
    void move(SettingsRow *row, bool in);

    SettingsFlag m_shown;
    DisclosureRow *m_servicesRow;
    QWidget *m_grid;
    QList<CheckBox *> m_boxes;
    QList<SettingsRow *> m_own;
    QStringList m_ownSites;
    QWidget *m_addRow;
    QLineEdit *m_field;
    CapsuleButton *m_add;
    std::function<void()> m_bell;
};
