#pragma once
// What the onboarding says about the cloud service. No service is run for Talvoren: the cloud is
// whatever the setting "cloudURL" names, so these sentences name its host and promise nothing
// about it. Without "cloudURL" they say that it is not set up. Also the one way the onboarding
// opens a web page: only http and https addresses leave the program.

#include <QString>
#include <QUrl>

#include <optional>

namespace CloudTexts {

// The host of "cloudURL"; none while it is unset or names no host.
std::optional<QString> host();
QString notConfigured();
// Where speech is recognised in the cloud: "Звук распознаётся на сервере <host>".
QString recognition();
// Who writes summaries with the cloud provider.
QString summaries();

} // namespace CloudTexts
