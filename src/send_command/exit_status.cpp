/*
 * Turns a send's failure into the sysexits-style status the command ends with, so a script can
 * tell a failure worth retrying from a login or settings fault.
 */
#include "exit_status.h"

#include "connection_errors.h"

using Kind = SendFailure::Kind;

ExitStatus exitStatusFor(const SendFailure& failure) {
  switch (failure.kind) {
    case Kind::ControlCharacterInSetting: return ExitStatus::Configuration;
    case Kind::KeyringUnavailable:
    case Kind::AuthFailed:
    case Kind::OAuthTokenRefused:
    case Kind::OAuthSignInInvalid:
    case Kind::PopRefused: return ExitStatus::Permission;
    case Kind::SmtpRefused:
      // An SMTP refusal is judged by the first character of the server's text: "451 …" gives
      // Temporary (75), while "550 …" or any other start gives Unavailable (69).
      return failure.serverText.startsWith(u'4') ? ExitStatus::Temporary : ExitStatus::Unavailable;
    case Kind::NoAnswer:
    case Kind::ClosedEarly:
    case Kind::OAuthProviderUnreachable: return ExitStatus::Temporary;
    case Kind::SocketError:
      // Only the host-lookup errors give NoHost, only a timeout or reset gives Temporary, and any
      // other socket error gives Unavailable.
      switch (failure.socketError) {
        case WsaError::WSAHOST_NOT_FOUND:
        case WsaError::WSANO_DATA: return ExitStatus::NoHost;
        case WsaError::WSAETIMEDOUT:
        case WsaError::WSAECONNRESET: return ExitStatus::Temporary;
        default: return ExitStatus::Unavailable;
      }
    default: return ExitStatus::Unavailable;
  }
}
