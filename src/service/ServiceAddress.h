#pragma once

#include <QString>
#include <QUrl>

namespace parlivo {

// The service's own origin (scheme and host, no trailing slash).
inline constexpr char kServiceBaseAddress[] = "https://api.parlivo.app";

// The origin requests go to: $PARLIVO_SERVICE_URL when set and not empty (a trailing slash dropped), else
// kServiceBaseAddress. Whether the client may actually send there is isPermittedServiceUrl's call.
QString serviceBaseAddress();

// Passwords travel to the service, so the client only sends over https; plain http is allowed for the
// loopback hosts 127.0.0.1 and localhost alone (test servers on this machine).
bool isPermittedServiceUrl(const QUrl &url);

}  // namespace parlivo
