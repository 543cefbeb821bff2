// The certificate name rule, for any server name and any names a
// certificate presents: a subjectAltName of any kind ends the common
// name's say, ASCII case and a host name's final dot change nothing, an
// empty name never matches, and a certificate made of any bytes is read
// and judged without a crash.
//
// Input: byte 0: bit 0 says the certificate has a subjectAltName, bit 1
// that the rest is a certificate (DER) rather than names. Names: UTF-8
// lines, the first the server name, then "D" + a DNS entry, "I" + an IP
// entry or "C" + a common name.
#include "certificate_name.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

QString asciiUpper(QString text) {
  for (QChar& c : text)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  if (data[0] & 2) {
    for (const QSslCertificate& certificate : QSslCertificate::fromData(rest, QSsl::Der))
      (void)CertificateName::matches(certificate, QStringLiteral("mail.example.jp"));
    return 0;
  }
  const QList<QByteArray> lines = rest.split('\n');
  const QString server = QString::fromUtf8(lines.first());
  CertificateName::PresentedNames names;
  names.anyAlternative = data[0] & 1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString value = QString::fromUtf8(lines[i].mid(1));
    switch (lines[i].isEmpty() ? 0 : lines[i][0]) {
      case 'D': names.dnsNames << value; names.anyAlternative = true; break;
      case 'I': names.addresses << value; names.anyAlternative = true; break;
      case 'C': names.commonNames << value; break;
      default: break;
    }
  }
  (void)CertificateName::normalised(server);
  (void)CertificateName::addressIn(server);
  const bool matched = CertificateName::matches(names, server);
  if (server.isEmpty()) check(!matched);
  if (names.anyAlternative) {
    CertificateName::PresentedNames withoutCommonNames = names;
    withoutCommonNames.commonNames.clear();
    check(matched == CertificateName::matches(withoutCommonNames, server));
  }
  check(matched == CertificateName::matches(names, asciiUpper(server)));
  // The blanks around a name are not part of it; a dot after them would be.
  const QString host = server.trimmed();
  if (!host.isEmpty() && !host.endsWith(QLatin1Char('.')) && CertificateName::addressIn(host).isNull())
    check(matched == CertificateName::matches(names, host + QLatin1Char('.')));
  return 0;
}
