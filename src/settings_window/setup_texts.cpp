/*
 * Turns the records of an address lookup and a connection test into the Japanese lines the setup
 * panel lists, and names the encryption choices. The lookup's steps get one line while asking and
 * one when ended. A find becomes several lines, and a probe step or result becomes lines that
 * carry the server's own reply. Every function is a pure mapping from the record it is given to
 * text.
 */
#include "setup_texts.h"

#include "connection_probe.h"

using Step = LookupStepReport::Step;
using Outcome = LookupStepReport::Outcome;
using Source = FoundAccount::Source;

namespace {

// Each enum value maps to its label; a value outside the listed cases falls through to the empty
// string after the switch.
QString popSecurityName(MailSettings::PopSecurity security) {
  switch (security) {
    case MailSettings::PopSecurity::None: return QStringLiteral("なし");
    case MailSettings::PopSecurity::Stls: return QStringLiteral("STLS");
    case MailSettings::PopSecurity::Ssl: return QStringLiteral("SSL/TLS");
  }
  return QString();
}

// The published form of the login name, in words.
QString userForm(const FoundAccount& account) {
  // Only these two placeholder forms are put into words; any other form is shown just as it was
  // published.
  if (account.smtpUserForm == u"%EMAILADDRESS%") return QStringLiteral("メールアドレス全体");
  if (account.smtpUserForm == u"%EMAILLOCALPART%") return QStringLiteral("メールアドレスの @ より前");
  return account.smtpUserForm;
}

QString sourceName(const FoundAccount& account) {
  switch (account.source) {
    case Source::ProviderTable: return QStringLiteral("Talvenor のプロバイダ一覧");
    // Both kinds of published configuration share one wording, with sourceDetail naming which host
    // or path answered.
    case Source::AutoconfigHost:
    case Source::WellKnown: return QStringLiteral("プロバイダが公開している設定（%1）").arg(account.sourceDetail);
    case Source::DnsSrv: return QStringLiteral("DNS の SRV レコード（%1）").arg(account.sourceDetail);
  }
  return QString();
}

// Names the probe step where a line or a failure happened; probeStepLine and probeEndLines both
// use it.
QString probeStepName(ProbeStepReport::Step step) {
  using S = ProbeStepReport::Step;
  switch (step) {
    case S::Connect: return QStringLiteral("接続");
    case S::Tls: return QStringLiteral("暗号化");
    case S::Greeting: return QStringLiteral("サーバの挨拶");
    case S::Ehlo: return QStringLiteral("EHLO");
    case S::StartTls: return QStringLiteral("STARTTLS");
    case S::Auth: return QStringLiteral("SMTP 認証");
    case S::Quit: return QStringLiteral("QUIT");
  }
  return QString();
}

}  // namespace

QString SetupTexts::securityName(MailSettings::SmtpSecurity security) {
  switch (security) {
    case MailSettings::SmtpSecurity::None: return QStringLiteral("なし");
    case MailSettings::SmtpSecurity::StartTls: return QStringLiteral("STARTTLS");
    case MailSettings::SmtpSecurity::Ssl: return QStringLiteral("SSL/TLS");
  }
  return QString();
}

QString SetupTexts::stepName(Step step) {
  switch (step) {
    case Step::ProviderTable: return QStringLiteral("Talvenor のプロバイダ一覧");
    case Step::AutoconfigHost: return QStringLiteral("プロバイダの自動設定");
    case Step::WellKnown: return QStringLiteral("ドメインの自動設定");
    case Step::DnsSrv: return QStringLiteral("DNS の SRV レコード");
  }
  return QString();
}

QString SetupTexts::stepAsking(Step step, const QString& asked) {
  // The provider table is local, so it has no host to name; every other step names what it asked,
  // e.g. "DNS の SRV レコード: example.jp に問い合わせています…".
  if (step == Step::ProviderTable) return stepName(step) + QStringLiteral(": 調べています…");
  return stepName(step) + QStringLiteral(": %1 に問い合わせています…").arg(asked);
}

QString SetupTexts::stepEnded(const LookupStepReport& report) {
  QString outcome;
  switch (report.outcome) {
    case Outcome::Found: outcome = QStringLiteral("見つかりました。"); break;
    case Outcome::NothingThere: outcome = QStringLiteral("このアドレスの設定はありません。"); break;
    case Outcome::Refused: outcome = QStringLiteral("答えを使いませんでした: "); break;
    case Outcome::Failed: outcome = QStringLiteral("問い合わせられませんでした: "); break;
    case Outcome::TimedOut: outcome = QStringLiteral("時間内に答えがありませんでした。"); break;
  }
  // Only the Refused and Failed texts end with ": ", so only they take report.detail after them;
  // the other outcomes are complete sentences.
  const bool withDetail = report.outcome == Outcome::Refused || report.outcome == Outcome::Failed;
  return stepName(report.step) + QStringLiteral(": ") + outcome + (withDetail ? report.detail : QString());
}

QStringList SetupTexts::foundLines(const FoundAccount& account) {
  QStringList lines{
      QStringLiteral("見つかった設定%1:").arg(account.providerName.isEmpty()
                                                 ? QString()
                                                 : QStringLiteral("（%1）").arg(account.providerName)),
      QStringLiteral("SMTPサーバ名: %1").arg(account.smtpServer),
      QStringLiteral("ポート番号: %1　暗号化: %2").arg(account.smtpPort).arg(securityName(account.smtpSecurity))};
  // The login name is shown with its published form in brackets, e.g. "user（メールアドレス全体）", only when
  // SMTP AUTH is used.
  if (account.smtpAuth)
    lines << QStringLiteral("SMTP 認証: 使う　ユーザ名: %1（%2）").arg(account.smtpUser, userForm(account));
  else
    lines << QStringLiteral("SMTP 認証: 使わない");
  // The chained args fill %1 to %4 in order: server, port, then security name and POP user
  // together.
  if (account.hasPop)
    lines << QStringLiteral("POPサーバ名: %1:%2（%3）　ユーザ名: %4")
                 .arg(account.popServer)
                 .arg(account.popPort)
                 .arg(popSecurityName(account.popSecurity), account.popUser);
  // The source line always ends the list, whatever else was found.
  lines << QStringLiteral("出典: ") + sourceName(account);
  return lines;
}

QString SetupTexts::oauth2OnlyLine() {
  return QStringLiteral("このプロバイダは送信のログインに OAuth2 しか受け付けません。"
                        "「この設定にする」で認証方式も「OAuth 2.0」になります。そのあと「サインイン...」でサインインしてください。");
}

QString SetupTexts::probeStepLine(const ProbeStepReport& step) {
  QString line = QStringLiteral("%1%2 %3: %4")
                     .arg(step.alternative ? QStringLiteral("（別の組み合わせ）") : QString(), step.settings,
                          probeStepName(step.step), step.text);
  // Only the first line of a multi-line reply is kept, e.g. "250-mail.example.jp\n250 SIZE" gives
  // "250-mail.example.jp", trimmed of a trailing carriage return; an empty reply adds nothing.
  const QString said = step.serverText.section(u'\n', 0, 0).trimmed();
  if (!said.isEmpty()) line += QStringLiteral("「%1」").arg(said);
  return line;
}

QStringList SetupTexts::probeEndLines(const ProbeResult& result) {
  // A working test yields exactly one line; a failure yields one to three, with the server reply
  // and advice only when present.
  if (result.works) return {ConnectionProbe::worksText()};
  QStringList lines{probeStepName(result.failedStep) + QStringLiteral("で失敗しました: ") + result.summary};
  if (!result.serverText.isEmpty()) lines << QStringLiteral("サーバの応答: ") + result.serverText.trimmed();
  if (!result.advice.isEmpty()) lines << result.advice;
  return lines;
}
