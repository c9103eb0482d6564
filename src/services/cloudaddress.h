#pragma once
// The address of the cloud service as the person types it (the onboarding's engine and summary
// steps, the tab "Расшифровка") and as the setting "cloudURL" holds it. The installation's
// identifier goes to that service as its key, so an address is taken only over https, or over
// plain http to this computer; the engine and the chat add their paths to it, so it carries no
// query and no fragment; and it names no user and no password, which it would carry in the clear
// into the settings file and to every program and request given the address. GUI thread only
// (it reads the settings).

#include <QString>
#include <QUrl>

#include <optional>

namespace CloudAddress {

// Why `text` cannot be the address, as the line under the field says it; none when it can.
// Blank text is no address rather than a wrong one: none as well.
std::optional<QString> problem(const QString &text);
// The address "cloudURL" holds when it can be used; none while it is unset or cannot.
std::optional<QUrl> usable();
// The text "cloudURL" holds, as it stands, when it holds anything besides white space and names
// no user and no password: what the engine, the chat and the links may be given. An address
// with a login (a launch argument, a settings file from an older version) is given to nobody.
std::optional<QString> given();
// What the engine, the install ping and the keys link are pointed at: Settings::cloudURL(),
// unless it names a user or a password; then, as if it were unset, the built-in address, which
// answers nowhere.
QString base();
// Whether there is a cloud service to choose: usable() has an address.
bool isSet();
// Why the address "cloudURL" holds cannot be used, as a run refused for it says so: in words,
// with where another is given; none while it is unset, blank or usable. The address itself is
// never part of it.
std::optional<QString> refusal();
// The server as the texts name it: the host, and the port when the address gives one.
QString server(const QUrl &address);
// What typing `text` stores: the trimmed text when it can be the address; otherwise (blank or
// wrong) "cloudURL" is removed, so that no address is set while the field shows none that works.
void take(const QString &text);
// The text "cloudURL" holds, trimmed, for a field to show; none while it is unset or blank.
std::optional<QString> stored();
// Whether "cloudURL" holds what take() stores for `text`: a field showing `text` is in step with
// the setting and keeps what the person is typing.
bool holds(const QString &text);

} // namespace CloudAddress
