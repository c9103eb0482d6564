#pragma once
// What the onboarding says about the cloud service. No service is run for Talvoren: the cloud is
// whatever the setting "cloudURL" names, so these sentences name its server and promise nothing
// about it. Without a usable address they say that it is not set up and that its address goes in
// the field under the choice.

#include <QString>

#include <optional>

namespace CloudTexts {

// The server of "cloudURL" (its host, and its port when given); none while no usable address is
// set.
std::optional<QString> host();
QString notConfigured();
// Where speech is recognised in the cloud: "Звук распознаётся на сервере <host>".
QString recognition();
// Who writes summaries with the cloud provider.
QString summaries();

} // namespace CloudTexts
