// The keyring on Windows: the user's Credential Manager (generic
// credentials, kept for the user on this machine). Nothing to load and no
// service to ask: it always answers.
#include "keyring.h"

#include "plain_text.h"

#include <windows.h>
#include <wincred.h>

namespace {

using Answer = Keyring::Answer;
using Status = Keyring::Status;

// One credential per service and key, as "service/key".
QString targetName(const QString& service, const QString& key) { return service + QLatin1Char('/') + key; }

// The pointer aims into the QString's own buffer, so it lasts only as long as that string, which
// is why each call passes a string that outlives the Windows call.
const wchar_t* wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

// ERROR_NOT_FOUND becomes NotFound with no message; any other code becomes Failed with the
// system's text for it.
Answer failure(DWORD error) {
  Answer answer;
  answer.status = error == ERROR_NOT_FOUND ? Status::NotFound : Status::Failed;
  if (answer.status == Status::Failed) answer.error = qt_error_string(int(error));
  return answer;
}

}  // namespace

bool Keyring::serviceAnswers() const { return true; }

Keyring::Answer Keyring::read(const QString& service, const QString& key) const {
  PCREDENTIALW credential = nullptr;
  if (!::CredReadW(wide(targetName(service, key)), CRED_TYPE_GENERIC, 0, &credential)) return failure(::GetLastError());
  Answer answer;
  answer.status = Status::Ok;
  // write stores the secret as UTF-16, so the blob's byte size halves into units: a 10-character
  // secret is 20 bytes and reads back as 10 units.
  answer.secret = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                          int(credential->CredentialBlobSize / sizeof(wchar_t)));
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  ::CredFree(credential);
  return answer;
}

Keyring::Answer Keyring::write(const QString& service, const QString& key, const QString& secret) const {
  const QString target = targetName(service, key);
  QString blob = secret;
  blob.detach();  // wiped below, never the caller's
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(wide(target));
  credential.CredentialBlobSize = DWORD(blob.size() * sizeof(wchar_t));
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = const_cast<wchar_t*>(wide(key));
  const bool written = ::CredWriteW(&credential, 0);
  // Read before wipe so no later call replaces the write's error.
  const DWORD error = ::GetLastError();
  wipe(blob);
  // A write that fails with ERROR_NOT_FOUND is reported as Failed, not NotFound, so callers never
  // take a failed write for a missing key.
  if (!written) return failure(error == ERROR_NOT_FOUND ? ERROR_GEN_FAILURE : error);
  Answer answer;
  answer.status = Status::Ok;
  return answer;
}

Keyring::Answer Keyring::remove(const QString& service, const QString& key) const {
  // Removing a key that was never stored answers NotFound through failure.
  if (!::CredDeleteW(wide(targetName(service, key)), CRED_TYPE_GENERIC, 0)) return failure(::GetLastError());
  Answer answer;
  answer.status = Status::Ok;
  return answer;
}
