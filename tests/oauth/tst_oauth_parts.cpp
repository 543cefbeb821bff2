// The pieces of the OAuth 2.0 sign-in on their own: PKCE, the token
// endpoint's JSON, the form sent to it, the provider table and the
// loopback listener (on a real socket).
#include "loopback_listener.h"
#include "oauth_endpoints.h"
#include "pkce.h"
#include "token_request.h"
#include "token_response.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// Each slot drives one piece directly with no window or mail server; only the listener slots open
// sockets, all of them on the loopback address.
class TstOAuthParts : public QObject {
  Q_OBJECT

 private slots:
  void pkceOfRfc7636();
  void tokenResponse_data();
  void tokenResponse();
  void formEscapesEverything();
  void endpoints_data();
  void endpoints();
  void listener_data();
  void listener();
  void listenerOnLoopbackOnly();
};

// RFC 7636 appendix B.
void TstOAuthParts::pkceOfRfc7636() {
  // A fixed verifier must give its fixed challenge; then a fresh pair must have a 43-character
  // verifier, a challenge made by the same function, and a verifier that differs on the next
  // make().
  QCOMPARE(Pkce::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
           QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  const Pkce::Pair pair = Pkce::make();
  QCOMPARE(pair.verifier.size(), 43);
  QCOMPARE(pair.challenge, Pkce::challengeOf(pair.verifier));
  QVERIFY(Pkce::make().verifier != pair.verifier);
}

void TstOAuthParts::tokenResponse_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("parsed");
  QTest::addColumn<QString>("accessToken");
  QTest::addColumn<QString>("refreshToken");
  // -1 stands for no lifetime, matching value_or(-1) in tokenResponse(), so one column covers both
  // a number and its absence.
  QTest::addColumn<qint64>("expiresIn");  // -1: none
  QTest::addColumn<QString>("error");

  QTest::newRow("granted") << QByteArray(R"({"access_token":"ya29.a","token_type":"Bearer","expires_in":3599,"refresh_token":"1//r"})")
                           << true << "ya29.a" << "1//r" << qint64(3599) << QString();
  QTest::newRow("expires_in as text") << QByteArray(R"({"access_token":"a","expires_in":"60"})") << true << "a"
                                      << QString() << qint64(60) << QString();
  // 3.2e9 seconds is over a century; the expected value is capped at 365 × 24 × 3600 = 31,536,000
  // seconds.
  QTest::newRow("a century is a year") << QByteArray(R"({"access_token":"a","expires_in":3.2e9})") << true << "a"
                                       << QString() << qint64(365LL * 24 * 3600) << QString();
  // A negative lifetime is expected to be dropped, leaving no value (-1 here), while the token
  // itself is kept.
  QTest::newRow("negative lifetime") << QByteArray(R"({"access_token":"a","expires_in":-5})") << true << "a"
                                     << QString() << qint64(-1) << QString();
  // An error answer still counts as parsed; the tokens stay empty and error carries the error
  // code.
  QTest::newRow("refused") << QByteArray(R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})")
                           << true << QString() << QString() << qint64(-1) << "invalid_grant";
  // A token holding CR LF is expected to come out empty while parsed stays true, as in the next
  // two rows for a non-text token and a 9000-character one.
  QTest::newRow("line break in a token") << QByteArray(R"({"access_token":"a\r\nRCPT TO:<x>"})") << true << QString()
                                         << QString() << qint64(-1) << QString();
  QTest::newRow("token not text") << QByteArray(R"({"access_token":{"x":1},"refresh_token":7})") << true << QString()
                                  << QString() << qint64(-1) << QString();
  QTest::newRow("overlong token") << QByteArray("{\"access_token\":\"" + QByteArray(9000, 'a') + "\"}") << true
                                  << QString() << QString() << qint64(-1) << QString();
  // These three rows expect parsed false: a JSON array, a body that is not JSON, and a body padded
  // to about 70000 bytes.
  QTest::newRow("array") << QByteArray("[1,2]") << false << QString() << QString() << qint64(-1) << QString();
  QTest::newRow("not JSON") << QByteArray("<html>") << false << QString() << QString() << qint64(-1) << QString();
  QTest::newRow("too large") << QByteArray("{\"access_token\":\"a\",\"x\":\"" + QByteArray(70000, 'x') + "\"}")
                             << false << QString() << QString() << qint64(-1) << QString();
}

void TstOAuthParts::tokenResponse() {
  QFETCH(QByteArray, body);
  QFETCH(bool, parsed);
  QFETCH(QString, accessToken);
  QFETCH(QString, refreshToken);
  QFETCH(qint64, expiresIn);
  QFETCH(QString, error);
  const TokenResponse response = TokenResponse::parse(body);
  QCOMPARE(response.parsed, parsed);
  QCOMPARE(response.accessToken, accessToken);
  QCOMPARE(response.refreshToken, refreshToken);
  // value_or(-1) turns a missing lifetime into -1, so it can be compared with the column.
  QCOMPARE(response.expiresInSeconds.value_or(-1), expiresIn);
  QCOMPARE(response.error, error);
}

// A refresh token holding "+", "/" or "&" reaches the server as it is.
void TstOAuthParts::formEscapesEverything() {
  OAuthEndpoints endpoints;
  endpoints.clientId = QStringLiteral("id.apps");
  endpoints.scope = QStringLiteral("https://mail.google.com/");
  // Each reserved character in the refresh token and the scope is expected percent-encoded ("/" as
  // %2F, "+" as %2B, "&" as %26, "=" as %3D), and the fields in the order grant_type,
  // refresh_token, scope, client_id.
  QCOMPARE(TokenRequest::encodeForm(TokenRequest::refreshGrant(endpoints, QStringLiteral("1//a+b&c=d"))),
           QByteArray("grant_type=refresh_token&refresh_token=1%2F%2Fa%2Bb%26c%3Dd"
                      "&scope=https%3A%2F%2Fmail.google.com%2F&client_id=id.apps"));
}

void TstOAuthParts::endpoints_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("tokenUrl");  // as set in Data.ini; empty: none
  QTest::addColumn<QString>("expectedToken");
  QTest::addColumn<QString>("expectedScope");
  QTest::addColumn<bool>("complete");
  // Servers the table knows get their token URL and scope even with no URL in Data.ini; the
  // Outlook row shows the name matched after trimming blanks and regardless of case.
  QTest::newRow("Gmail") << "smtp.gmail.com" << QString() << "https://oauth2.googleapis.com/token"
                         << "https://mail.google.com/" << true;
  QTest::newRow("Outlook.com") << " SMTP-MAIL.outlook.com " << QString()
                               << "https://login.microsoftonline.com/common/oauth2/v2.0/token"
                               << "https://outlook.office.com/SMTP.Send offline_access" << true;
  QTest::newRow("Office 365") << "smtp.office365.com" << QString()
                              << "https://login.microsoftonline.com/common/oauth2/v2.0/token"
                              << "https://outlook.office.com/SMTP.Send offline_access" << true;
  // A URL given in Data.ini is used as it stands, but with no scope known for the server the
  // endpoints are not complete.
  QTest::newRow("own server, own URLs") << "mail.example.jp" << "https://auth.example.jp/token"
                                        << "https://auth.example.jp/token" << QString() << false;
  // A plain http token URL is kept as given but makes complete() false, although the scope still
  // comes from the table.
  QTest::newRow("plain http refused") << "smtp.gmail.com" << "http://oauth2.googleapis.com/token"
                                      << "http://oauth2.googleapis.com/token" << "https://mail.google.com/" << false;
  QTest::newRow("unknown server") << "mail.example.jp" << QString() << QString() << QString() << false;
}

void TstOAuthParts::endpoints() {
  QFETCH(QString, server);
  QFETCH(QString, tokenUrl);
  QFETCH(QString, expectedToken);
  QFETCH(QString, expectedScope);
  QFETCH(bool, complete);
  MailSettings settings;
  settings.smtpServer = server;
  settings.oauthTokenUrl = tokenUrl;
  settings.oauthClientId = QStringLiteral("client");
  // Only the server, the token URL and the client id are set, so every difference between rows
  // comes from those.
  const OAuthEndpoints endpoints = OAuthEndpoints::of(settings);
  QCOMPARE(endpoints.tokenUrl.toString(), expectedToken);
  QCOMPARE(endpoints.scope, expectedScope);
  QCOMPARE(endpoints.complete(), complete);
}

void TstOAuthParts::listener_data() {
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("status");
  using O = LoopbackListener::Result::Outcome;
  // The code arrives percent-encoded as 4%2F0Ab and is expected decoded to 4/0Ab, which listener()
  // checks.
  QTest::newRow("the redirect") << QByteArray("GET /?code=4%2F0Ab&state=S1 HTTP/1.1\r\nHost: x\r\n\r\n") << int(O::Code)
                                << QByteArray("HTTP/1.1 200");
  // The state must equal the "S1" the listener was built with; a missing state counts as wrong
  // too.
  QTest::newRow("wrong state") << QByteArray("GET /?code=c&state=S2 HTTP/1.1\r\n\r\n") << int(O::WrongState)
                               << QByteArray("HTTP/1.1 400");
  QTest::newRow("no state") << QByteArray("GET /?code=c HTTP/1.1\r\n\r\n") << int(O::WrongState)
                            << QByteArray("HTTP/1.1 400");
  QTest::newRow("denied") << QByteArray("GET /?error=access_denied&state=S1 HTTP/1.1\r\n\r\n") << int(O::Denied)
                          << QByteArray("HTTP/1.1 400");
  // Any path other than "/" is a bad request even with the right state, and so is a POST or an
  // absolute URL in the request line.
  QTest::newRow("another path") << QByteArray("GET /favicon.ico?state=S1 HTTP/1.1\r\n\r\n") << int(O::BadRequest)
                                << QByteArray("HTTP/1.1 400");
  QTest::newRow("POST") << QByteArray("POST /?code=c&state=S1 HTTP/1.1\r\n\r\n") << int(O::BadRequest)
                        << QByteArray("HTTP/1.1 400");
  QTest::newRow("absolute URL") << QByteArray("GET http://evil.test/?code=c&state=S1 HTTP/1.1\r\n\r\n")
                                << int(O::BadRequest) << QByteArray("HTTP/1.1 400");
  // 20000 bytes with no line end must end in a 400 rather than leaving the listener waiting for
  // more.
  QTest::newRow("endless header") << QByteArray(20000, 'A') << int(O::BadRequest) << QByteArray("HTTP/1.1 400");
}

// One request, judged; then nothing listens any more.
void TstOAuthParts::listener() {
  QFETCH(QByteArray, request);
  QFETCH(int, outcome);
  QFETCH(QByteArray, status);
  LoopbackListener listener("S1");
  // listen() picks the port; the test learns it only from redirectUri().
  QVERIFY(listener.listen());
  // The spy is attached before the browser connects, so the single finished emission cannot be
  // missed.
  QSignalSpy finished(&listener, &LoopbackListener::finished);
  const QUrl redirect(listener.redirectUri());
  QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
  QTcpSocket browser;
  browser.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
  QVERIFY(browser.waitForConnected(10000));
  browser.write(request);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
  const auto result = finished[0][0].value<LoopbackListener::Result>();
  QCOMPARE(int(result.outcome), outcome);
  if (outcome == int(LoopbackListener::Result::Outcome::Code)) QCOMPARE(result.code, QStringLiteral("4/0Ab"));
  QByteArray answer;
  // readAll() runs again on every retry and appends to answer, since the reply may arrive in
  // several pieces; the closing tag marks it complete.
  QTRY_VERIFY_WITH_TIMEOUT((answer += browser.readAll()).contains("</html>"), 30000);
  QVERIFY2(answer.startsWith(status), answer.constData());
  if (outcome == int(LoopbackListener::Result::Outcome::Code))
    QVERIFY(answer.contains(QStringLiteral("サインインしました。このページは閉じてかまいません。").toUtf8()));
  // The reply must be a page of its own, not a redirect sending the browser anywhere else.
  QVERIFY(!answer.contains("Location:"));

  // A second request finds nobody.
  QTcpSocket second;
  second.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
  // After one judged request nothing accepts on that port, so this connection must fail.
  QVERIFY(!second.waitForConnected(10000));
}

// The listener is on 127.0.0.1 alone: another address of the machine
// (127.0.0.2 is loopback too) does not reach it.
void TstOAuthParts::listenerOnLoopbackOnly() {
  LoopbackListener listener("S1");
  QVERIFY(listener.listen());
  const quint16 port = quint16(QUrl(listener.redirectUri()).port());
  QTcpSocket elsewhere;
  elsewhere.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), port);
  QVERIFY(!elsewhere.waitForConnected(10000));
  QTcpSocket loopback;
  loopback.connectToHost(QHostAddress::LocalHost, port);
  QVERIFY(loopback.waitForConnected(10000));
}

// QTEST_GUILESS_MAIN starts a QCoreApplication, which the sockets, the signal spy and the QTRY
// waits need, with no widgets involved.
QTEST_GUILESS_MAIN(TstOAuthParts)
#include "tst_oauth_parts.moc"
