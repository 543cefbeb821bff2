// 送信履歴 on Windows: the history window reads the log with GMime, which
// the Windows build does not have; the button shows the log folder in
// Explorer instead, with the boxes of ログを開く.
#include "sent_history_opener.h"

#include "folder_opener.h"
#include "main_window.h"
#include "message_box.h"
#include "plain_text.h"
#include "write_log.h"

#include <QFileInfo>

void showSentHistory(MainWindow&) {
  const QString path = MailLog::logFolderPath();
  if (QFileInfo::exists(path)) {
    if (FolderOpener::open(path)) return;
    MessageBox::show(QStringLiteral("ログフォルダを開くプログラムが見つかりません。") + kCrLf + kCrLf +
                         QStringLiteral("ログフォルダのパス：") + kCrLf + path,
                     MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation, MessageBox::kApplicationTitle);
    return;
  }
  MessageBox::show(QStringLiteral("ログフォルダが見つかりません。") + kCrLf +
                       QStringLiteral("もしくはログフォルダが移動された可能性があります。") + kCrLf + kCrLf +
                       QStringLiteral("ログフォルダのパス：") + kCrLf + path,
                   MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation, MessageBox::kApplicationTitle);
}

// No module is loaded on Windows: nothing to name.
void useHistoryModuleFileForTesting(const QString&) {}
