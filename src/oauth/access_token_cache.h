#pragma once

#include "mail_settings.h"

#include <QString>
#include <optional>

// The access tokens of this run, in memory only (never written anywhere):
// one per sign-in (token endpoint, client, account), with the time it
// runs out. A token with less than a minute left counts as gone, so that
// it does not expire between the check and the AUTH command.
namespace AccessTokenCache {

std::optional<QString> take(const MailSettings& settings);
void keep(const MailSettings& settings, const QString& accessToken, qint64 expiresInSeconds);
void forget(const MailSettings& settings);

}  // namespace AccessTokenCache
