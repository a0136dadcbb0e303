#include "service/ServiceAddress.h"

namespace parlivo {

QString serviceBaseAddress()
{
    QString address = qEnvironmentVariable("PARLIVO_SERVICE_URL").trimmed();
    while (address.endsWith('/'))
        address.chop(1);
    return address.isEmpty() ? QString::fromLatin1(kServiceBaseAddress) : address;
}

bool isPermittedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    const QString host = url.host().toLower();
    return scheme == "http" && (host == "127.0.0.1" || host == "localhost");
}

}  // namespace parlivo
