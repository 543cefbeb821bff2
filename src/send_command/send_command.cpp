#include "send_command.h"
#include "standard_input.h"

#include "app_places.h"
#include "body_input.h"
#include "data_ini_layout.h"
#include "settings_file.h"
#include "mail_settings.h"
#include "login_secrets.h"
#include "mail_text.h"
#include "mail_transmission.h"
#include "oauth_send.h"
#include "password_store.h"
#include "plain_text.h"
#include "recipient_arguments.h"
#include "send_report.h"
#include "settings_check.h"
#include "standard_error.h"
#include "smtp_dialogue.h"
#include "stop_signals.h"
#include "talvenor_version.h"
#include "tcp_socket_control.h"
#include "tls_stream.h"
#include "connection_errors.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <thread>

namespace SendCommand {
namespace {

using Kind = SendFailure::Kind;

const QString kUsage = QStringLiteral(
    "使い方: talvenor-send [オプション] [宛先...]\n"
    "Usage:  talvenor-send [options] [RECIPIENT...]\n\n"
    "Data.ini の設定で、携帯電話へ短いメールを 1 通送ります。本文は --body か標準入力から読みます。\n"
    "Sends one short mail to a phone with the settings of Data.ini; the body comes from --body or\n"
    "standard input.");

ExitStatus usage(const QString& why) {
  tell(why);
  tell(QStringLiteral("talvenor-send --help で使い方を表示します。 (see talvenor-send --help)"));
  return ExitStatus::Usage;
}

// The carrier named or numbered on the command line, else the saved one;
// -1 when there is none.
int carrierIndex(const IniDocument& ini, const QString& wanted, bool& known) {
  known = true;
  const int count = DataIni::carrierCount(ini);
  if (wanted.isEmpty()) return DataIni::defaultCarrier(ini);
  bool isNumber = false;
  const int number = wanted.toInt(&isNumber);
  if (isNumber && number >= 0 && number < count) return number;
  for (int i = 0; i < count; ++i)
    if (DataIni::carrierName(ini, i) == wanted) return i;
  known = false;
  return -1;
}

struct Typed {
  QString recipient;
  QString subject;
  QString body;  // CR LF line breaks
};

// At most this much of standard input is read: a body within the carrier's
// limit is never longer in UTF-8 (4 bytes at most a character, which counts
// at least 1), and a carrier without a limit still gets no more than 1 MiB.
// An endless or huge input is refused at once instead of filling memory.
constexpr qsizetype kUnlimitedBodyBytes = 1024 * 1024;
qsizetype inputCap(qsizetype limit) { return limit > 0 ? 4 * limit + 8 : kUnlimitedBodyBytes; }

// Which end of the body --truncate keeps: its head unless told tail.
BodyInput::Keep truncation(const QCommandLineParser& options) {
  return options.value(QStringLiteral("truncate")) == u"tail" ? BodyInput::Keep::Tail : BodyInput::Keep::Head;
}

// The body from --body or standard input; a status when it cannot be had.
// With --truncate, input past what the carrier's limit can hold is left
// unread (--truncate=tail reads it all and keeps only its end); without,
// it is refused. leftOut: what of standard input never reached the body,
// as the window counts (-1: an unknown more, left unread).
std::optional<ExitStatus> readBody(const QCommandLineParser& options, qsizetype limit, QString& body, qsizetype& leftOut) {
  QByteArray bytes;
  if (options.isSet(QStringLiteral("body"))) {
    bytes = options.value(QStringLiteral("body")).toUtf8();
  } else {
    if (StandardInput::isTerminal()) return usage(QStringLiteral("本文がありません: --body を指定するか、標準入力から渡してください。"));
    const qsizetype cap = inputCap(limit);
    bool more = false;
    QString error;
    if (limit > 0 && truncation(options) == BodyInput::Keep::Tail) {
      // The end is kept: all of the input is read, only its end held.
      BodyInput::Tail tail;
      QFile in;
      if (!in.open(stdin, QIODevice::ReadOnly) || !BodyInput::readTail(in, cap, tail, error)) {
        tell(QStringLiteral("本文を標準入力から読めません。") + u' ' + (error.isEmpty() ? in.errorString() : error));
        return ExitStatus::NoInput;
      }
      bytes = tail.bytes;
      leftOut = tail.leftOutBytes;
    } else if (!StandardInput::read(cap, bytes, more, error)) {
      tell(QStringLiteral("本文を標準入力から読めません。") + u' ' + error);
      return ExitStatus::NoInput;
    }
    if (more && (limit == 0 || !options.isSet(QStringLiteral("truncate")))) {
      tell(QStringLiteral("本文が長すぎます。（標準入力が %1 バイトを超えました）").arg(cap));
      return ExitStatus::DataRefused;
    }
    if (more) {
      bytes = BodyInput::withoutCutCharacter(bytes);  // what is kept is cut far before
      leftOut = -1;  // more than was read: unknown
    }
  }
  if (const auto offset = BodyInput::firstInvalidUtf8(bytes)) {
    tell(QStringLiteral("本文が UTF-8 ではありません（%1 バイト目）。").arg(*offset));
    return ExitStatus::DataRefused;
  }
  body = BodyInput::asMailBody(QString::fromUtf8(bytes));
  return std::nullopt;
}

// host: the server the send was connecting to. A name that was not found
// is named, without the Windows socket number the window's box carries.
ExitStatus reported(const SendFailure& failure, const QString& host = QString()) {
  if (failure.kind == Kind::SocketError && failure.socketError == WsaError::WSAHOST_NOT_FOUND && !host.isEmpty())
    tell(QStringLiteral("ホスト %1 が見つかりません。").arg(host));
  else
    tell(SendReport::failureText(failure));
  return exitStatusFor(failure);
}

// Hands the engine the mail: with the passwords fetched, or, signing in
// with OAuth 2.0, after an access token (the stored sign-in, no browser).
std::optional<SendFailure> startSend(const MailSettings& settings, const Typed& mail, MailTransmission& engine,
                                     OAuthSend& oauth, const PasswordStore& passwords) {
  if (settings.usesOAuth()) {
    oauth.send(settings, MailLog::placeInUse(), mail.recipient, mail.subject, mail.body);
    return std::nullopt;
  }
  LoginSecrets secrets;
  if (std::optional<SendFailure> failure = fetchLoginSecrets(passwords, settings, settings.smtpAuth,
                                                             engine.logsInToPopFirst(settings), secrets))
    return failure;
  engine.send(settings, std::move(secrets), MailLog::placeInUse(), mail.recipient, mail.subject, mail.body);
  return std::nullopt;
}

// Fetches the passwords, sends with the engine and waits for its report.
ExitStatus send(const MailSettings& settings, const Typed& mail) {
  TcpSocketControl socket;
  MailTransmission engine(socket);
  // Nobody watches a script: a keyring that never answers is unreachable.
  Keyring keyring;
  keyring.limitReadWait(10);
  const PasswordStore passwords(SettingsFile::inUse(), keyring);
  OAuthSend oauth(engine, passwords);
  QEventLoop loop;
  ExitStatus status = ExitStatus::Sent;
  QString host;  // the server connected to last
  QObject::connect(&engine, &MailTransmission::stageChanged, &loop,
                   [&host](MailTransmission::Stage stage, const QString& server) {
                     if (stage != MailTransmission::Stage::Idle) host = server;
                   });
  bool ended = false;  // the send's end was reported
  const auto fail = [&](const SendFailure& failure) {
    ended = true;
    status = reported(failure, host);
    loop.quit();
  };
  // A token the server refused is refreshed and the mail sent once more first.
  QObject::connect(&engine, &MailTransmission::failed, &loop, [&](const SendFailure& failure) {
    if (!oauth.retries(failure)) fail(failure);
  });
  QObject::connect(&oauth, &OAuthSend::failed, &loop, fail);
  QObject::connect(&engine, &MailTransmission::sent, &loop, [&](const MailLog::LogResult& log) {
    ended = true;
    // Sent all the same: only the record is missing.
    if (!log.written) tell(QStringLiteral("送信ログを書き込めませんでした: ") + log.path + u' ' + log.reason);
    loop.quit();
  });
  // Ctrl+C or a service stopping: the send ends at once, as 中止 ends it
  // (a mail the server has already taken counts as sent).
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::stopRequested, &loop, [&] {
    engine.cancel();
    oauth.cancel();
    if (!ended) {
      tell(QStringLiteral("送信を中止しました。メールは送信されていません。"));
      status = ExitStatus::Temporary;
    }
    loop.quit();
  });
  if (const std::optional<SendFailure> failure = startSend(settings, mail, engine, oauth, passwords))
    return reported(*failure);
  if (engine.busy() || oauth.waiting()) loop.exec();
  return status;
}

void declareOptions(QCommandLineParser& options) {
  options.setApplicationDescription(kUsage);
  options.addPositionalArgument(QStringLiteral("recipient"), QStringLiteral("宛先 (複数可) / the recipients"), QStringLiteral("[宛先...]"));
  options.addOption({{QStringLiteral("t"), QStringLiteral("to")}, QStringLiteral("宛先 (繰り返し可) / a recipient (may be repeated)"), QStringLiteral("address")});
  options.addOption({QStringLiteral("entry"), QStringLiteral("アドレス帳の 1〜4 番 (0: 保存された宛先、繰り返し可) / address book entry (may be repeated)"), QStringLiteral("N")});
  options.addOption({{QStringLiteral("s"), QStringLiteral("subject")}, QStringLiteral("題名 / the subject"), QStringLiteral("text")});
  options.addOption({QStringLiteral("body"), QStringLiteral("本文 (省略時は標準入力) / the body (default: standard input)"), QStringLiteral("text")});
  options.addOption({{QStringLiteral("c"), QStringLiteral("carrier")}, QStringLiteral("キャリアの名前か番号 / carrier name or index"), QStringLiteral("name")});
  options.addOption({QStringLiteral("truncate"),
                     QStringLiteral("上限を超える本文を切り詰める (--truncate か =head: 先頭を残す、=tail: 末尾を残す) / "
                                    "cut a body over the limit, keeping its head (plain --truncate) or its tail"),
                     QStringLiteral("head|tail")});
  options.addOption({QStringLiteral("dry-run"), QStringLiteral("送らずにメールの本文を表示する / print the mail, send nothing")});
  options.addOption({QStringLiteral("check"), QStringLiteral("送らずに設定と接続を確かめる / test the settings and the connection, send nothing")});
  options.addOption({QStringLiteral("config"), QStringLiteral("Data.ini のあるフォルダ / the folder holding Data.ini"), QStringLiteral("folder")});
  options.addOption({QStringLiteral("debug"), QStringLiteral("サーバとのやり取りを標準エラーへ / the dialogue on standard error")});
  options.addOption({{QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("版を表示する / show the version")});
}

// The recipients: every -t/--to, RECIPIENT and --entry, in the order
// given, each address once; the saved one when none is given.
std::optional<ExitStatus> takeRecipients(const IniDocument& ini, const QStringList& arguments, QString& recipients) {
  const QString saved = DataIni::readScrambled(ini, DataIni::Section::MAIL, DataIni::Key::To);
  const QList<RecipientArguments::Named> named = RecipientArguments::inOrder(arguments, declareOptions);
  QStringList addresses;
  for (const auto& [kind, value] : named) {
    QString text = value;
    if (kind == RecipientArguments::Named::Kind::Entry) {
      bool ok = false;
      const int entry = value.toInt(&ok);
      if (!ok || entry < 0 || entry > 4) return usage(QStringLiteral("--entry は 0 から 4 までです。"));
      text = entry == 0 ? saved : DataIni::readScrambled(ini, DataIni::Section::AddrIndex, DataIni::indexKey(entry));
      // An entry asked for by number is never silently another recipient.
      if (entry != 0 && text.trimmed().isEmpty()) return usage(QStringLiteral("アドレス帳の %1 番は空です。").arg(entry));
    }
    addresses << MailText::recipientList(text);
  }
  addresses.removeDuplicates();
  if (named.isEmpty()) addresses = MailText::recipientList(saved);
  if (addresses.isEmpty()) return usage(QStringLiteral("宛先がありません。"));
  recipients = MailText::joinedRecipients(addresses);
  return std::nullopt;
}

// The limit of the carrier named on the command line, else the saved
// one's; 0: none.
std::optional<ExitStatus> carrierLimit(const IniDocument& ini, const QCommandLineParser& options, qsizetype& limit) {
  bool carrierKnown = true;
  const int carrier = carrierIndex(ini, options.value(QStringLiteral("carrier")), carrierKnown);
  if (!carrierKnown)
    return usage(QStringLiteral("そのキャリアは Data.ini にありません: ") + options.value(QStringLiteral("carrier")));
  limit = carrier >= 0 ? DataIni::carrierLimit(ini, carrier) : 0;
  return std::nullopt;
}

// The body within the carrier's limit, cut when --truncate says so (with
// a word of how much); leftOut: of standard input, as readBody says.
std::optional<ExitStatus> fitBody(const QCommandLineParser& options, qsizetype limit, QString& body,
                                  qsizetype leftOut) {
  if (limit == 0 || (BodyInput::byteCount(body) <= limit && leftOut == 0)) return std::nullopt;
  if (!options.isSet(QStringLiteral("truncate"))) {
    tell(QStringLiteral("文字数が制限を越えています。（%1 バイト、上限 %2 バイト）").arg(BodyInput::byteCount(body)).arg(limit));
    return ExitStatus::DataRefused;
  }
  const BodyInput::Truncated cut = BodyInput::truncated(body, limit, truncation(options));
  body = cut.body;
  if (leftOut < 0)
    tell(QStringLiteral("本文を上限 %1 バイトに切り詰めました（%2 バイト以上を削除）。").arg(limit).arg(cut.bytesCut));
  else
    tell(QStringLiteral("本文を上限 %1 バイトに切り詰めました（%2 バイトを削除）。").arg(limit).arg(cut.bytesCut + leftOut));
  return std::nullopt;
}

// The window's checks; nobody is there to answer a question.
std::optional<ExitStatus> refusal(const SendCheck& check) {
  if (check.problem == SendCheck::Problem::None) return std::nullopt;
  tell(SendReport::refusalText(check));
  if (check.problem == SendCheck::Problem::TextUnmappable)
    tell(QStringLiteral("Data.ini の [MAIL] に Charset=ISO-2022-JP か Charset=UTF-8 を書くと、そのまま送れます。"));
  return check.problem == SendCheck::Problem::ControlCharacterInSetting ? ExitStatus::Configuration
                                                                         : ExitStatus::DataRefused;
}

ExitStatus printDryRun(const MailSettings& settings, const SendCheck& check, const Typed& mail, qsizetype limit) {
  // The mail as the engine would send it (the subject on one line).
  const OutgoingMail outgoing{check.recipients, check.from, MailText::subjectWithoutLineBreaks(mail.subject), mail.body,
                              {settings.smtpSecurity, settings.smtpAuth, settings.smtpUser, QString()},
                              settings.charset};
  const QByteArray text = SmtpDialogue::wholeMailText(outgoing, false);
  std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
  QTextStream(stdout) << "\n# " << text.size() << " bytes of mail text; body " << BodyInput::byteCount(mail.body)
                      << " bytes, limit " << limit << '\n';
  return ExitStatus::Sent;
}

// A settings folder that holds no settings yet: the program was never set up
// (or the command runs as a user who has none, from cron or systemd).
ExitStatus noSettings() {
  tell(QStringLiteral("設定がありません。talvenor を起動して「メール設定」で設定するか、--config でフォルダを指定してください。"));
  return ExitStatus::Configuration;
}

ExitStatus settingsMissing(const QString& path) {
  tell(QStringLiteral("設定ファイルが見つかりません。(Data.ini) ") + path);
  return ExitStatus::Configuration;
}

// Data.ini beside the program, in the user's folder when installed, or in
// the folder given; read once. A folder given holds it, or nothing is used
// (nor made) elsewhere.
std::optional<ExitStatus> prepareSettings(const QCommandLineParser& options) {
  if (options.isSet(QStringLiteral("config"))) {
    QString folder = QFileInfo(options.value(QStringLiteral("config"))).absoluteFilePath();
    if (!folder.endsWith(u'/')) folder += u'/';
    if (!QFileInfo(folder + AppPlaces::kSettingsFileName).isFile())
      return settingsMissing(folder + AppPlaces::kSettingsFileName);
    AppPlaces::useProgramFolder(folder);
  } else if (!QFileInfo::exists(AppPlaces::settingsPath())) {
    // Nothing is made: the window makes the user's settings, not a script.
    return noSettings();
  }
  const AppPlaces::SettingsCheck check = AppPlaces::prepareSettingsFile();
  if (check.state == AppPlaces::SettingsCheck::State::Refused) {
    tell(QStringLiteral("設定ファイルを安全に読めないため使えません。(Data.ini) ") + check.place + QStringLiteral(": ") +
         check.reason);
    return ExitStatus::Configuration;
  }
  if (check.ready() && QFileInfo(AppPlaces::settingsPath()).isReadable()) return std::nullopt;
  return settingsMissing(AppPlaces::settingsPath());
}

}  // namespace

// --truncate's value is optional (as getopt's: only after "="), which
// QCommandLineParser does not know: alone it means head.
QStringList withTruncateValue(QStringList arguments) {
  for (QString& argument : arguments)
    if (argument == u"--truncate") argument = QStringLiteral("--truncate=head");
  return arguments;
}

ExitStatus run(const QStringList& givenArguments) {
  const QStringList arguments = withTruncateValue(givenArguments);
  QCommandLineParser options;
  declareOptions(options);
  const QCommandLineOption help = options.addHelpOption();
  if (!options.parse(arguments)) return usage(options.errorText());
  if (options.isSet(help)) {
    QTextStream(stdout) << options.helpText();
    return ExitStatus::Sent;
  }
  if (options.isSet(QStringLiteral("version"))) {
    QTextStream(stdout) << "Talvenor Ver " << TalvenorVersion::kText << '\n';
    return ExitStatus::Sent;
  }
  if (options.isSet(QStringLiteral("truncate")) && options.value(QStringLiteral("truncate")) != u"head" &&
      options.value(QStringLiteral("truncate")) != u"tail")
    return usage(QStringLiteral("--truncate は head か tail です。"));
  if (options.isSet(QStringLiteral("debug")))
    QLoggingCategory::setFilterRules(QStringLiteral("talvenor.transcript.debug=true"));
  if (const auto status = prepareSettings(options)) return *status;
  const IniDocument ini = SettingsFile::inUse().read();
  const MailSettings settings = DataIni::readMailSettings(ini);
  if (trimBlanks(settings.smtpServer).isEmpty() && trimBlanks(settings.from).isEmpty()) return noSettings();
  if (options.isSet(QStringLiteral("check"))) return checkSettings(settings);
  // The TLS backend, only when the settings encrypt, on another thread
  // while this one reads the body, builds the mail and connects.
  std::jthread tlsReady;
  if (MailTransmission::usesTls(settings) && !options.isSet(QStringLiteral("dry-run")))
    tlsReady = std::jthread(&TlsStream::prepare);

  Typed mail;
  mail.subject = options.value(QStringLiteral("subject"));
  qsizetype limit = 0;
  qsizetype leftOut = 0;
  if (const auto status = takeRecipients(ini, arguments, mail.recipient)) return *status;
  if (const auto status = carrierLimit(ini, options, limit)) return *status;
  if (const auto status = readBody(options, limit, mail.body, leftOut)) return *status;
  if (const auto status = fitBody(options, limit, mail.body, leftOut)) return *status;
  const SendCheck check = MailTransmission::check(settings, mail.recipient, mail.subject, mail.body);
  if (const auto status = refusal(check)) return *status;
  if (options.isSet(QStringLiteral("dry-run"))) return printDryRun(settings, check, mail, limit);

  // A keyring with no session bus (cron) would only wait: say how instead.
  if (const auto status = keyringOutOfReach(settings)) return *status;
  // The backend is ready before the first connection touches it: Qt's
  // Windows backend crashed when both threads reached it at once.
  if (tlsReady.joinable()) tlsReady.join();
  return send(settings, mail);
}

}  // namespace SendCommand
