#pragma once
// The meeting services that run in a browser, each with the sites its meetings live on. The
// table is fixed and built once on first use; reading it is safe from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

struct WebPlatform {
    QString id;        // short lower-case key, stable across languages
    QString name;      // what the user sees; some names are translated
    QStringList sites; // in the form siterule.h describes, never "*"

    // Google Meet, Microsoft Teams, Zoom, Webex, Whereby, Jitsi Meet, Яндекс Телемост,
    // SaluteJazz, VK Звонки, Контур.Толк, МТС Линк: every lookup walks them in this order.
    static const QList<WebPlatform> &all();

    // The first platform one of whose sites `address` lies on: a link with its scheme, a bare
    // host with an optional path, or a match pattern from the extension's manifest
    // ("https://*.zoom.us/*"). Null when none does, or when the address is not a link with a
    // host. Points into all().
    static const WebPlatform *of(const QString &address);

    // The icon asset name; "computer-video-call" for services without a logo of their own.
    QString icon() const;
    // The brand colour as 0xRRGGBB; none where the view's own colour should be used.
    std::optional<quint32> tint() const;

    bool operator==(const WebPlatform &) const = default;
};
