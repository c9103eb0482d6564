#pragma once
// The identity of Talvoren's own browser extension (extension/ in the source tree). Chromium
// derives an extension's id from the public key in its manifest, so the fixed "key" of
// extension/manifest.json gives the extension this id in every browser on every machine, and
// every request the extension makes carries the origin below. Constants; any thread.

#include <QString>

// The first 32 hex digits of the SHA-256 of the manifest key's bytes, written with the letters
// a to p for the digits 0 to f.
inline constexpr auto extensionId = "lonkmmbbjnbmeegficggiddjlanikpld";

// "chrome-extension://<extensionId>", the Origin of the extension's requests.
inline QString extensionOrigin()
{
    return QLatin1String("chrome-extension://") + QLatin1String(extensionId);
}
