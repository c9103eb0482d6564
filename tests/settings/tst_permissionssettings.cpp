// The tab "Разрешения": the permission list in its plain style over a permission model of stand-ins,
// with the line that says the statuses update by themselves.
#include "permissions/views/permissionslist.h"
#include "permissions/views/permissionrow.h"
#include "permissionsbench.h"
#include "testmain.h"
#include "settings/permissionssettings.h"
#include "ui/themedlabel.h"

#include <QTemporaryDir>
#include <QTest>

class TestPermissionsSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theListAndItsFooter()
    {
        QTemporaryDir folder;
        PermissionsBench bench(folder.path());
        bench.installBrowsers({QStringLiteral("google-chrome")});
        bench.setMicrophone(false);
        QVERIFY(bench.refresh());
        PermissionsSettings page(bench.permissions());
        page.resize(651, 560);
        page.show();
        QCOMPARE(page.list()->style(), PermissionStyle::Native);
        // Microphone, system sound, notifications and the one browser; no login item here.
        QCOMPARE(page.list()->rows().size(), 4);
        QVERIFY(!page.list()->launchAtLoginRow());
        QStringList footers;
        for (const ThemedLabel *label : page.section()->findChildren<ThemedLabel *>())
            footers << label->text();
        QVERIFY(footers.contains(
            QStringLiteral("Статусы обновляются сами: включи доступ в настройках системы и возвращайся сюда.")));
    }
};

QTEST_MAIN(TestPermissionsSettings)
#include "tst_permissionssettings.moc"
