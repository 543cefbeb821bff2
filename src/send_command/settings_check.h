#pragma once

#include "exit_status.h"

#include <optional>

struct MailSettings;

namespace SendCommand {

// talvenor-send --check: with the saved settings, the checks a send makes
// before connecting, the POP login when POP before SMTP is on, then the
// connection test (connect, TLS, EHLO, AUTH, QUIT). Every step goes to
// standard error; nothing is sent and nothing logged. Ends with the status
// a send with these settings would end with (Sent when one would go).
ExitStatus checkSettings(const MailSettings& settings);

// The passwords are in the keyring but no desktop session is there to
// reach it (cron): said, with the status; nothing when it can be reached.
std::optional<ExitStatus> keyringOutOfReach(const MailSettings& settings);

}  // namespace SendCommand
