#pragma once
// Where the person gives the address of their own cloud service, under the cloud option of the
// engine and summary steps: the caption, the field and the line under it. What is typed is
// checked at every keystroke and stored as "cloudURL" when it can be used, or the setting is
// removed (services/cloudaddress.h); the field follows the setting when another window changes
// it. GUI thread only.

#include "onboarding/fieldrow.h"

#include <QWidget>

class QLineEdit;

class CloudAddressField : public QWidget {
    Q_OBJECT
public:
    explicit CloudAddressField(QWidget *parent = nullptr);

    // The line under the field for the text `typed`.
    static FieldStatus statusFor(const QString &typed);

    QLineEdit *field() const { return m_field; }
    const FieldStatus &status() const { return m_status; }

private:
    void follow();
    void showStatus();

    QLineEdit *m_field;
    FieldStatusLine *m_line;
    FieldStatus m_status;
};
