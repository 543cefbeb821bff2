// Any log file read back for 送信履歴: GMime parses it without a crash;
// the list's reading of the header block alone gives the same 宛先, 差出人,
// 題名 and 日時 as the reading of the whole file, and the body holds line
// breaks only as LF, as the composing box does.
//
// Input: the file's bytes.
#include "sent_mail_reader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
  const SentMailReader::SentMail whole = SentMailReader::parseMail(file);
  const SentMailReader::SentMail headers = SentMailReader::parseHeaders(file);
  check(!whole.body.contains(QLatin1Char('\r')));
  check(headers.body.isEmpty());
  if (headers.isMail && whole.isMail) {
    check(headers.to == whole.to);
    check(headers.from == whole.from);
    check(headers.subject == whole.subject);
    check(headers.date == whole.date);
  }
  return 0;
}
