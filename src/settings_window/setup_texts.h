#pragma once

#include "found_account.h"
#include "lookup_step.h"
#include "probe_report.h"

#include <QString>
#include <QStringList>

// The lines the 詳細設定 dialog shows of a lookup from the address and of a
// connection test.
namespace SetupTexts {

QString securityName(MailSettings::SmtpSecurity security);
// "Talvenor の一覧", "autoconfig.example.jp", ...: whom a step asks.
QString stepName(LookupStepReport::Step step);
// The line of a step under way, and of a step that has ended.
QString stepAsking(LookupStepReport::Step step, const QString& asked);
QString stepEnded(const LookupStepReport& report);
// What was found: server, port, encryption, login name form, source, and
// the POP server when there is one.
QStringList foundLines(const FoundAccount& account);
// The provider takes only OAuth2: why the settings cannot be used.
QString oauth2OnlyLine();

// A line of the connection test: the settings tried, the step, and the
// first line of the server's own words.
QString probeStepLine(const ProbeStepReport& step);
// How the test ended: 「この設定で送信できます。」, or the failing step with
// the server's words and what to change.
QStringList probeEndLines(const ProbeResult& result);

}  // namespace SetupTexts
