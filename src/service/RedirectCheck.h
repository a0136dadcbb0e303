#pragma once

#include "service/ServiceError.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace parlivo {

// Decides on each redirect of one exchange: it is followed only to an address the client would send to in
// the first place, never from https down to http, and never back to an address the exchange has already been
// at (a loop would go round until Qt gives up with no useful reason).
class RedirectCheck
{
public:
    explicit RedirectCheck(const QUrl &start) : m_visited{start} {}

    // Why `target` must not be followed; nothing when it may.
    std::optional<ServiceError> refusal(const QUrl &target);

private:
    QList<QUrl> m_visited;
};

}  // namespace parlivo
