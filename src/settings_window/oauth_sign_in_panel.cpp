/*
 * Shows and runs the OAuth 2.0 part of the details dialog: a client id box, a sign-in button and a
 * line saying whether a refresh token is held. A click builds an OAuthSignIn from the provider
 * settings with the typed client id and account. Its finished signal puts a new refresh token into
 * values_ and redraws the line. values() hands the dialog what it should save.
 */
#include "oauth_sign_in_panel.h"

#include "access_token_cache.h"
#include "message_box.h"
#include "oauth_endpoints.h"
#include "oauth_sign_in.h"
#include "plain_text.h"
#include "settings_controls.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace SettingsControls;

namespace {
constexpr int kBoxWidth = 200;
const QString kSignedIn = QStringLiteral("サインインしています");
const QString kNotSignedIn = QStringLiteral("サインインしていません");
const QString kSignInFailed = QStringLiteral("サインインできませんでした。");
}  // namespace

OAuthSignInPanel::OAuthSignInPanel(const OAuthSignInValues& values, std::function<QString()> account, QWidget* parent)
    : QWidget(parent), values_(values), account_(std::move(account)) {
  QLabel* clientIdCaption = label(QStringLiteral("クライアント ID"), this);
  clientIdBox_ = textBox(this, kBoxWidth);
  clientIdBox_->setObjectName(QStringLiteral("oauthClientIdBox"));
  clientIdBox_->setText(values.clientId);
  clientIdCaption->setBuddy(clientIdBox_);
  signInButton_ = button(QStringLiteral("サインイン..."), this);
  signInButton_->setObjectName(QStringLiteral("oauthSignInButton"));
  stateLine_ = label(QString(), this);
  stateLine_->setObjectName(QStringLiteral("oauthStateLine"));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(clientIdCaption, 0, 0);
  grid->addWidget(clientIdBox_, 0, 1);
  grid->addWidget(signInButton_, 1, 0);
  grid->addWidget(stateLine_, 1, 1);
  connect(signInButton_, &QPushButton::clicked, this, &OAuthSignInPanel::onSignInClicked);
  showState();
}

// The sign-in under way (a child) goes with the panel, its listener too.
OAuthSignInPanel::~OAuthSignInPanel() = default;

OAuthSignInValues OAuthSignInPanel::values() const {
  OAuthSignInValues values = values_;
  // The client id is taken from the box at each call and trimmed; values_ supplies everything
  // else.
  values.clientId = clientIdBox_->text().trimmed();
  return values;
}

void OAuthSignInPanel::showState() {
  stateLine_->setText(values_.signedIn() ? kSignedIn : kNotSignedIn);
  // signIn_ is a QPointer, so it also reads as null once the sign-in object is gone, and the
  // button comes back on.
  signInButton_->setEnabled(!signIn_);
}

void OAuthSignInPanel::onSignInClicked() {
  MailSettings settings = values_.provider;
  settings.oauthClientId = clientIdBox_->text().trimmed();
  settings.smtpUser = account_();
  // The panel is the parent, so closing the dialog deletes a sign-in still under way.
  signIn_ = new OAuthSignIn(OAuthEndpoints::of(settings), trimBlanks(settings.smtpUser),
                            [](const QUrl& url) { return QDesktopServices::openUrl(url); }, this);
  connect(signIn_, &OAuthSignIn::finished, this, [this, settings](const OAuthSignIn::Result& result) {
    // deleteLater rather than delete: the object is still emitting finished when this runs.
    signIn_->deleteLater();
    signIn_ = nullptr;
    // Any other outcome leaves refreshToken as it was, so a failed attempt keeps the stored
    // sign-in.
    if (result.outcome == OAuthSignIn::Result::Outcome::SignedIn) {
      values_.refreshToken = result.refreshToken;
      // The first send needs no refresh.
      AccessTokenCache::keep(settings, result.accessToken, result.expiresInSeconds);
    }
    showState();
    if (result.outcome == OAuthSignIn::Result::Outcome::Failed)
      MessageBox::show(kSignInFailed + kCrLf + kCrLf + result.problem, MessageBox::Buttons::Ok,
                       MessageBox::Icon::Exclamation, window()->windowTitle());
  });
  // The button is off before start(), so a second click cannot begin a second sign-in.
  showState();
  signIn_->start();
}
