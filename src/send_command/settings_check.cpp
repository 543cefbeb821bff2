/*
 * Runs the --check path in order: the send's own checks without connecting, a keyring reachability
 * test, the password fetch, the POP login when a POP password was fetched, and last the SMTP
 * connection probe. Each network stage spins its own QEventLoop until the engine or probe signals
 * an end. Every message goes to standard error through tell. The first stage that fails decides
 * the exit status, mapped through exitStatusFor as a real send's failure would be.
 */
#include "settings_check.h"

#include "connection_probe.h"
#include "login_secrets.h"
#include "mail_settings.h"
#include "mail_transmission.h"
#include "password_store.h"
#include "plain_text.h"
#include "send_report.h"
#include "settings_file.h"
#include "standard_error.h"
#include "tcp_socket_control.h"

#include <QEventLoop>

namespace SendCommand {
namespace {

// The check is of the settings: the recipient is the command line's
// business, so a valid stand-in takes its place in the checks.
const QString kStandInRecipient = QStringLiteral("postmaster@example.com");

std::optional<ExitStatus> refusedBeforeConnecting(const MailSettings& settings) {
  // The subject and body are empty and the address is a fixed valid one, so any refusal here comes
  // from the settings alone.
  const SendCheck check = MailTransmission::check(settings, kStandInRecipient, QString(), QString());
  if (check.problem == SendCheck::Problem::None) return std::nullopt;
  tell(SendReport::refusalText(check));
  // A control character in a setting is a Configuration fault (78); every other refusal is
  // DataRefused (65).
  return check.problem == SendCheck::Problem::ControlCharacterInSetting ? ExitStatus::Configuration
                                                                         : ExitStatus::DataRefused;
}

// Unlike the send path's version, a host that was not found is not named here: only the failure's
// own text is shown.
ExitStatus reported(const SendFailure& failure) {
  tell(SendReport::failureText(failure));
  return exitStatusFor(failure);
}

// The POP login a send would make first, with the engine of a send.
ExitStatus popLogin(const MailSettings& settings, QString password) {
  tell(QStringLiteral("POP: %1:%2 にログインします…").arg(trimBlanks(settings.popServer)).arg(settings.popPort));
  TcpSocketControl socket;
  MailTransmission engine(socket);
  QEventLoop loop;
  ExitStatus status = ExitStatus::Sent;
  // status stays Sent unless failed fires, so a POP login that succeeds returns Sent.
  QObject::connect(&engine, &MailTransmission::failed, &loop, [&](const SendFailure& failure) {
    status = reported(failure);
    loop.quit();
  });
  QObject::connect(&engine, &MailTransmission::popTestSucceeded, &loop, [&] {
    tell(QStringLiteral("POP: ログインに成功しました。"));
    loop.quit();
  });
  engine.testPopLogin(settings, std::move(password));
  // The loop runs only while the engine is still busy; if the test already ended inside
  // testPopLogin, its handler has already set status.
  if (engine.busy()) loop.exec();
  return status;
}

// A step of the connection test on one line; the server's words by their
// first line only (an EHLO answer is long).
QString stepLine(const ProbeStepReport& step) {
  QString line = QStringLiteral("SMTP %1: %2").arg(step.settings, step.text);
  // Only the first trimmed line of the server's words is kept: a multi-line EHLO answer shows just
  // its greeting line.
  const QString said = step.serverText.section(u'\n', 0, 0).trimmed();
  if (!said.isEmpty()) line += QStringLiteral("（%1）").arg(said);
  return line;
}

ExitStatus smtpTest(const MailSettings& settings, QString password) {
  ConnectionProbe probe;
  QEventLoop loop;
  std::optional<ProbeResult> result;
  QObject::connect(&probe, &ConnectionProbe::stepReported, &loop,
                   [](const ProbeStepReport& step) { tell(stepLine(step)); });
  QObject::connect(&probe, &ConnectionProbe::finished, &loop, [&](const ProbeResult& ended) {
    result = ended;
    loop.quit();
  });
  probe.start({trimBlanks(settings.smtpServer), settings.smtpPort, settings.smtpSecurity, settings.smtpAuth,
               settings.smtpUser, std::move(password)});
  // finished may already have set result during start; the loop is entered only when it has not.
  if (!result) loop.exec();
  tell(result->summary);
  if (result->works) return ExitStatus::Sent;
  if (!result->serverText.isEmpty()) tell(QStringLiteral("サーバの応答: ") + result->serverText);
  tell(result->advice);
  // A probe that failed without a classified SendFailure ends Unavailable (69).
  return result->failure ? exitStatusFor(*result->failure) : ExitStatus::Unavailable;
}

}  // namespace

std::optional<ExitStatus> keyringOutOfReach(const MailSettings& settings) {
  // Only a keyring store with DBUS_SESSION_BUS_ADDRESS unset or empty is refused; passwords kept
  // in Data.ini, or a set session bus, pass through.
  if (settings.passwordStore != MailSettings::PasswordStore::Keyring ||
      !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    return std::nullopt;
  tell(QStringLiteral("パスワードはキーリングにありますが、デスクトップのセッションがありません。"
                      "デスクトップにログインした中で実行するか、パスワードを Data.ini に保存してください。"));
  return ExitStatus::Permission;
}

ExitStatus checkSettings(const MailSettings& settings) {
  if (const auto status = refusedBeforeConnecting(settings)) return *status;
  if (const auto status = keyringOutOfReach(settings)) return *status;
  Keyring keyring;
  keyring.limitReadWait(10);  // nobody watches a script
  const PasswordStore passwords(SettingsFile::inUse(), keyring);
  LoginSecrets secrets;
  // The POP password is asked for only when POP before SMTP is on; a fetch failure such as a
  // refused keyring is reported and ends the check.
  if (const std::optional<SendFailure> failure =
          fetchLoginSecrets(passwords, settings, settings.smtpAuth, settings.popBeforeSmtp, secrets))
    return reported(*failure);
  if (secrets.popPassword) {
    const ExitStatus status = popLogin(settings, std::move(*secrets.popPassword));
    if (status != ExitStatus::Sent) {
      // On a POP failure the SMTP password still held is wiped before returning, as it is after
      // the SMTP test.
      secrets.wipe();
      return status;
    }
  }
  const ExitStatus status = smtpTest(settings, std::move(secrets.smtpPassword));
  secrets.wipe();
  return status;
}

}  // namespace SendCommand
