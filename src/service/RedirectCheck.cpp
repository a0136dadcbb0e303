#include "service/RedirectCheck.h"

#include "service/ServiceAddress.h"

namespace parlivo {

std::optional<ServiceError> RedirectCheck::refusal(const QUrl &target)
{
    const bool downgrade = m_visited.last().scheme() == "https" && target.scheme() != "https";
    if (!isPermittedServiceUrl(target) || downgrade)
        return ServiceError::insecureAddress(target);
    if (m_visited.contains(target))
        return ServiceError::tooManyRedirects();
    m_visited.append(target);
    return std::nullopt;
}

}  // namespace parlivo
