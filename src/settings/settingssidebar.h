#pragma once
// The sidebar of the settings screen: the seven tabs in three groups, the selected one on the
// accent colour, a warning mark on the tabs that need the user. The sidebar as a whole takes the
// keyboard focus (without a ring); ↑ and ↓ move the selection along the tabs, stopping at either
// end, Home and End go to the first and the last tab, and none of them passes the key on. A
// screen reader meets it as a list of tabs whose chosen tab has the keyboard, told as each is
// chosen. It tells what the user chose; the screen keeps the route. GUI thread only.

#include "services/settingstab.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class Icon;

// The warning mark of a row: white on a selected row, the warning colour otherwise.
class AttentionMark : public QWidget {
    Q_OBJECT
public:
    explicit AttentionMark(QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRow(SettingsTab tab, QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    // Shows the row chosen or not and tells assistive technology of the change, unless `told`
    // is false: then tellSelected() tells it later. True when it changed.
    bool setSelected(bool selected, bool told = true);
    void tellSelected();
    bool needsAttention() const { return m_attention; }
    void setAttention(bool attention);
    bool isHovered() const { return m_hovered; }
    AttentionMark *mark() const { return m_mark; }
    // What assistive technologies read as the row's value.
    QString accessibleValue() const;

    QSize sizeHint() const override;

    static constexpr int rowHeight = 32;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeMark();

    SettingsTab m_tab;
    bool m_selected = false;
    bool m_attention = false;
    bool m_hovered = false;
    AttentionMark *m_mark;
};

class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    // `attention` tells whether a tab carries the warning mark.
    SettingsSidebar(SettingsTab selection, std::function<bool(SettingsTab)> attention, QWidget *parent = nullptr);

    SettingsTab selection() const { return m_selection; }
    // Shows `tab` as selected; tells nobody.
    void setSelection(SettingsTab tab);
    // Asks `attention` again for every row.
    void refreshMarks();
    SidebarRow *row(SettingsTab tab) const;

    // The tab `step` places from `from` along the tabs, held at either end.
    static SettingsTab moved(SettingsTab from, int step);
    // Selects the tab `step` places on (−1 up, +1 down) and tells it, also when it stays.
    void move(int step);

    static constexpr int fixedWidth = 228;

Q_SIGNALS:
    // The user chose `tab`, by a click or an arrow key.
    void selected(SettingsTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SettingsTab m_selection;
    std::function<bool(SettingsTab)> m_attention;
    QList<SidebarRow *> m_rows;
};
