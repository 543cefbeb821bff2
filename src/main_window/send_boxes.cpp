/*
 * Runs the send button and the settings window's POP test up to the point where the engine takes
 * over, and afterwards shows how they ended. For a send, it checks the mail, asks for confirmation
 * and fetches the passwords. Then it hands the mail either to the engine directly or to oauth_,
 * which gets an access token first. The engine's and oauth_'s signals come back to the
 * constructor's lambdas. Each of these emits outcomeArriving before showing its box, except the
 * POP test's success, which goes straight to showPopTestSucceeded.
 */
#include "send_boxes.h"

#include "mail_settings.h"
#include "login_secrets.h"
#include "mail_transmission.h"
#include "message_box.h"
#include "send_report.h"
#include "send_texts.h"

using namespace SendTexts;
using Kind = SendFailure::Kind;
using Problem = SendCheck::Problem;

SendBoxes::SendBoxes(MailTransmission& engine, const MailSettings& running, PasswordStore passwords, QObject* parent)
    : QObject(parent), engine_(engine), running_(running), passwords_(std::move(passwords)) {
  // A token the server refused is refreshed and sent once more first.
  connect(&engine_, &MailTransmission::failed, this, [this](const SendFailure& failure) {
    // When retries takes the failure over, nothing is shown now; the end is reported later by
    // another sent or failed signal.
    if (oauth_.retries(failure)) return;
    emit outcomeArriving();
    showFailure(failure);
  });
  // Failures of OAuthSend itself, not of the engine, get the same box.
  connect(&oauth_, &OAuthSend::failed, this, [this](const SendFailure& failure) {
    emit outcomeArriving();
    showFailure(failure);
  });
  connect(&engine_, &MailTransmission::sent, this, [this](const MailLog::LogResult& log) {
    emit outcomeArriving();
    showSent(log);
  });
  connect(&engine_, &MailTransmission::popTestSucceeded, this, &SendBoxes::showPopTestSucceeded);
}

void SendBoxes::send(const QString& typedRecipient, const QString& subject, const QString& body) {
  // Held for the whole method, so every box below (refusal, confirmation, password prompt) comes
  // under it.
  const MailTransmission::UserAsked asking(engine_);
  const SendCheck check = MailTransmission::check(running_, typedRecipient, subject, body);
  // The confirmation is asked only after the checks let the send go on, because the || stops at a
  // refusal.
  if (refusedBeforeSending(check) || !confirmed(check)) return;
  // The OAuth path fetches no passwords here; oauth_ gets them from passwords_ itself.
  if (running_.usesOAuth()) {
    oauth_.send(running_, MailLog::placeInUse(), typedRecipient, subject, body);
    return;
  }
  // The passwords once the user has confirmed: a keyring may ask to be
  // unlocked.
  LoginSecrets secrets;
  // running_.smtpAuth and the engine's answer on logging into POP first are passed along. A
  // returned failure is shown and nothing is sent.
  if (const std::optional<SendFailure> failure = fetchLoginSecrets(
          passwords_, running_, running_.smtpAuth, engine_.logsInToPopFirst(running_), secrets)) {
    showFailure(*failure);
    return;
  }
  // The secrets are moved into the engine, so this method keeps no copy.
  engine_.send(running_, std::move(secrets), MailLog::placeInUse(), typedRecipient, subject, body);
}

void SendBoxes::testPopLogin() {
  // A refusal's box holds back the time limits of a send still under way.
  const MailTransmission::UserAsked asking(engine_);
  if (const std::optional<SendFailure> refused = MailTransmission::checkPopTest(running_)) {
    showFailure(*refused);
    return;
  }
  LoginSecrets secrets;
  // Passed as false and true, in the same positions as smtpAuth and the POP-first flag at send.
  // The code below relies on popPassword having been filled whenever no failure comes back.
  if (const std::optional<SendFailure> failure = fetchLoginSecrets(passwords_, running_, false, true, secrets)) {
    showFailure(*failure);
    return;
  }
  engine_.testPopLogin(running_, std::move(*secrets.popPassword));
}

// True stops the send. NoRecipient stops it without a box here, and every problem not listed gets
// a plain box and stops.
bool SendBoxes::refusedBeforeSending(const SendCheck& check) {
  switch (check.problem) {
    case Problem::None: return false;
    case Problem::NoRecipient: return true;
    case Problem::ControlCharacterInSetting:
      MessageBox::show(SendReport::refusalText(check), MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation);
      return true;
    case Problem::TextUnmappable:
      // Text that would lose characters asks.
      return MessageBox::show(SendReport::refusalText(check) + kCrLf + kCrLf + kSendAnyway, MessageBox::Buttons::YesNo,
                                MessageBox::Icon::Question, QString(), MessageBox::Answer::No) != MessageBox::Answer::Yes;
    default:
      MessageBox::show(SendReport::refusalText(check));
      return true;
  }
}

bool SendBoxes::confirmed(const SendCheck& check) {
  // The To and From lines come from the check's recipient and from, not from the text as typed.
  QString confirmation = kConfirmQuestion + kCrLf + kCrLf + kConfirmTo + check.recipient + kCrLf + kCrLf +
                         kConfirmFrom + check.from + kCrLf;
  if (running_.popBeforeSmtp) confirmation += kCrLf + kCrLf + kConfirmPopBeforeSmtp;
  // Only Ok lets the send go on; cancelling or closing the box stops it.
  return MessageBox::show(confirmation, MessageBox::Buttons::OkCancel, MessageBox::Icon::Question, kConfirmTitle,
                            MessageBox::Answer::Ok) == MessageBox::Answer::Ok;
}

void SendBoxes::showFailure(const SendFailure& failure) {
  // Only a socket error gets its own title; every other kind passes an empty title.
  MessageBox::show(SendReport::failureText(failure), MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation,
                     failure.kind == Kind::SocketError ? kSocketErrorTitle : QString());
}

void SendBoxes::showSent(const MailLog::LogResult& log) {
  // The clear question comes first. The log warning below follows whatever the answer was.
  if (MessageBox::show(kSendCompleted + kCrLf + kCrLf + kClearQuestion, MessageBox::Buttons::YesNo,
                         MessageBox::Icon::Question) == MessageBox::Answer::Yes)
    emit clearSubjectAndBody();
  // The record is never lost without a word.
  if (!log.written)
    MessageBox::show(kLogNotWritten + kCrLf + kCrLf + log.path + kCrLf + log.reason, MessageBox::Buttons::Ok,
                       MessageBox::Icon::Exclamation);
}

void SendBoxes::showPopTestSucceeded() {
  MessageBox::show(kPopTestSucceeded, MessageBox::Buttons::Ok, MessageBox::Icon::None, kPopTestTitle);
  emit popTestSucceeded();
}
