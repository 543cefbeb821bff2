/*
 * Builds the settings window's widgets in one fixed sequence. buildControls creates the heading,
 * then each of the four frame builders makes its own captions, boxes and buttons and gives them a
 * layout. layOutWindow then makes the closing buttons and version line and arranges the whole
 * window. Tab order and signal connections come last, because both read every member pointer. The
 * five address boxes are split across two frames: index 0 sits in the basics frame and indices 1
 * to 4 in the address-book frame. nameControls dereferences every member it lists, so those
 * members must already be built when it runs.
 */
#include "settings_window.h"

// The settings window's controls: made, named, laid out in the four frames,
// put in keyboard order and connected to their handlers.

#include "fitting_scroll_area.h"
#include "send_texts.h"
#include "mail_transmission.h"
#include "send_boxes.h"
#include "send_report.h"
#include "settings_controls.h"
#include "talvenor_version.h"
#include "window_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

namespace {

using namespace SettingsControls;
using WindowLook::paintBackground;
// A reference to the window colour, so every frame and the inner POP frame painted with it match
// the window background.
const QColor& kFormColour = WindowLook::kWindowColour;

// Width handed to textBox for each address box and for the sender and SMTP server boxes.
constexpr int kAddressBoxWidth = 230;
// The narrower width used for every text and password box inside the POP controls.
constexpr int kPopBoxWidth = 170;

}  // namespace

// Each control is named after its member, so that findChild reaches it.
void SettingsWindow::nameControls() {
  // Each entry pairs a member pointer with its name; a member still null here would crash the loop
  // below.
  const std::pair<QWidget*, const char*> controls[] = {
      {heading_, "heading"},
      {basicsFrame_, "basicsFrame"},
      {basicsNote_, "basicsNote"},
      {recipientCaption_, "recipientCaption"},
      {fromCaption_, "fromCaption"},
      {senderEdit_, "senderEdit"},
      {serverCaption_, "serverCaption"},
      {smtpServerEdit_, "smtpServerEdit"},
      {smtpDetailsButton_, "smtpDetailsButton"},
      {logFrame_, "logFrame"},
      {logNote_, "logNote"},
      {logWarning_, "logWarning"},
      {keepLogCheck_, "keepLogCheck"},
      {openLogButton_, "openLogButton"},
      {historyButton_, "historyButton"},
      {bookFrame_, "bookFrame"},
      {bookNoteUnderlay_, "bookNoteUnderlay"},
      {bookNote_, "bookNote"},
      {bookHint_, "bookHint"},
      {bookCaption1_, "bookCaption1"},
      {bookCaption2_, "bookCaption2"},
      {bookCaption3_, "bookCaption3"},
      {bookCaption4_, "bookCaption4"},
      {popFrame_, "popFrame"},
      {popNote_, "popNote"},
      {popBeforeSmtpCheck_, "popBeforeSmtpCheck"},
      {popControls_, "popControls"},
      {popServerCaption_, "popServerCaption"},
      {popServerEdit_, "popServerEdit"},
      {popUserCaption_, "popUserCaption"},
      {popUserEdit_, "popUserEdit"},
      {popPasswordCaption_, "popPasswordCaption"},
      {popPasswordEdit_, "popPasswordEdit"},
      {popSecurityCaption_, "popSecurityCaption"},
      {popSecurityBox_, "popSecurityBox"},
      {popPortCaption_, "popPortCaption"},
      {popPortEdit_, "popPortEdit"},
      {popTestButton_, "popTestButton"},
      {popCancelButton_, "popCancelButton"},
      {keyringSilentNote_, "keyringSilentNote"},
      {saveButton_, "saveButton"},
      {cancelButton_, "cancelButton"},
      {versionCaption_, "versionCaption"},
      {framesArea_, "framesArea"}};
  for (auto [control, name] : controls) control->setObjectName(QLatin1String(name));
  // The address boxes get indexed names that match their array positions, e.g. addressEdits_[2]
  // becomes addressEdit2 and the recipient box in the basics frame becomes addressEdit0.
  for (int i = 0; i < int(addressEdits_.size()); ++i)
    addressEdits_[i]->setObjectName(QStringLiteral("addressEdit%1").arg(i));
}

// The frames must exist before layOutWindow places them, and setKeyboardOrder and connectHandlers
// use the buttons layOutWindow creates, so these calls cannot be reordered.
void SettingsWindow::buildControls() {
  setWindowTitle(QStringLiteral("Talvenor設定"));
  paintBackground(this, kFormColour);
  heading_ = label(QStringLiteral("メールを送信するための設定を行います。"), this);
  buildBasicsFrame();
  buildLogFrame();
  buildBookFrame();
  buildPopFrame();
  layOutWindow();
  setKeyboardOrder();
  connectHandlers();
}

// Captions go in column 0 and boxes in column 1. The note spans both columns on row 0, and the
// details button sits under the SMTP box, aligned right. Row 5 is empty but stretches, so extra
// height collects below the controls.
void SettingsWindow::buildBasicsFrame() {
  basicsFrame_ = frame(QStringLiteral("基本設定"), this);
  basicsNote_ = label(QStringLiteral("Talvenorが機能する、必要最低限の項目です。"), basicsFrame_);
  recipientCaption_ = label(QStringLiteral("宛先メールアドレス"), basicsFrame_);
  addressEdits_[0] = textBox(basicsFrame_, kAddressBoxWidth);
  fromCaption_ = label(QStringLiteral("差出人メールアドレス"), basicsFrame_);
  senderEdit_ = textBox(basicsFrame_, kAddressBoxWidth);
  // The caption is looked up with SendReport::caption for the SMTP server setting rather than
  // written as a literal here.
  serverCaption_ = label(SendReport::caption(SendFailure::Setting::SmtpServer), basicsFrame_);
  smtpServerEdit_ = textBox(basicsFrame_, kAddressBoxWidth);
  smtpDetailsButton_ = button(QStringLiteral("詳細設定..."), basicsFrame_);
  {
    auto* layout = new QGridLayout(basicsFrame_);
    layout->addWidget(basicsNote_, 0, 0, 1, 2);
    layout->addWidget(recipientCaption_, 1, 0);
    layout->addWidget(addressEdits_[0], 1, 1);
    layout->addWidget(fromCaption_, 2, 0);
    layout->addWidget(senderEdit_, 2, 1);
    layout->addWidget(serverCaption_, 3, 0);
    layout->addWidget(smtpServerEdit_, 3, 1);
    layout->addWidget(smtpDetailsButton_, 4, 1, Qt::AlignRight);
    layout->setRowStretch(5, 1);
  }
}

// Stacked top to bottom: the two notes, the checkbox, then the two log buttons in one row, pushed
// left by that row's stretch. The final stretch keeps everything at the top of the frame.
void SettingsWindow::buildLogFrame() {
  logFrame_ = frame(QStringLiteral("メール送信ログ"), this);
  logNote_ = label(QStringLiteral("以前に送信したメールが閲覧できます。"), logFrame_);
  logWarning_ = label(QStringLiteral("（ログはこのユーザーだけが開けます。）"), logFrame_);
  keepLogCheck_ = checkBox(QStringLiteral("メール送信ログを残す"), logFrame_);
  openLogButton_ = button(QStringLiteral("ログを開く"), logFrame_);
  historyButton_ = button(QStringLiteral("送信履歴..."), logFrame_);
  {
    auto* layout = new QVBoxLayout(logFrame_);
    layout->addWidget(logNote_);
    layout->addWidget(logWarning_);
    layout->addWidget(keepLogCheck_);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(openLogButton_);
    logButtons->addWidget(historyButton_);
    logButtons->addStretch(1);
    layout->addLayout(logButtons);
    layout->addStretch(1);
  }
}

void SettingsWindow::buildBookFrame() {
  bookFrame_ = frame(QStringLiteral("簡易メールアドレス帳"), this);
  // An empty label lying under bookNote_ in the frame's colour: created
  // first and lowered, so nothing of it shows.
  bookNoteUnderlay_ = label(QString(), bookFrame_);
  bookNote_ = label(QStringLiteral("複数のアドレスから選択できるようになります。"), bookFrame_);
  bookHint_ = label(QStringLiteral("（メイン画面のコンボボックスから選択できます。）"), bookFrame_);
  bookCaption1_ = label(QStringLiteral("登録メールアドレス１"), bookFrame_);
  addressEdits_[1] = textBox(bookFrame_, kAddressBoxWidth);
  bookCaption2_ = label(QStringLiteral("登録メールアドレス２"), bookFrame_);
  addressEdits_[2] = textBox(bookFrame_, kAddressBoxWidth);
  bookCaption3_ = label(QStringLiteral("登録メールアドレス３"), bookFrame_);
  addressEdits_[3] = textBox(bookFrame_, kAddressBoxWidth);
  bookCaption4_ = label(QStringLiteral("登録メールアドレス４"), bookFrame_);
  addressEdits_[4] = textBox(bookFrame_, kAddressBoxWidth);
  {
    auto* layout = new QGridLayout(bookFrame_);
    // Both labels are added to the same two-column cell on row 0, so the layout gives them
    // identical geometry.
    layout->addWidget(bookNoteUnderlay_, 0, 0, 1, 2);
    layout->addWidget(bookNote_, 0, 0, 1, 2);
    // Lowered after both are in the layout, so the underlay sits beneath bookNote_ in the frame's
    // stacking order.
    bookNoteUnderlay_->lower();
    layout->addWidget(bookHint_, 1, 0, 1, 2);
    const std::array<QLabel*, 4> bookLabels{bookCaption1_, bookCaption2_, bookCaption3_, bookCaption4_};
    // Fills rows 2 to 5 with caption i+1 beside addressEdits_[i + 1], e.g. i = 0 puts
    // bookCaption1_ and addressEdits_[1] on row 2; row 6 is the stretch row below them.
    for (int i = 0; i < 4; ++i) {
      layout->addWidget(bookLabels[i], i + 2, 0);
      layout->addWidget(addressEdits_[i + 1], i + 2, 1);
    }
    layout->setRowStretch(6, 1);
  }
}

void SettingsWindow::buildPopFrame() {
  popFrame_ = frame(QStringLiteral("POP Before SMTP 設定"), this);
  popNote_ = label(QStringLiteral("よく分からない場合は、設定しなくてもよいでしょう。"), popFrame_);
  popBeforeSmtpCheck_ = checkBox(QStringLiteral("POP Before SMTPを使う"), popFrame_);
  // The POP fields are children of this borderless inner frame, so one widget holds all of them
  // between the checkbox and the keyring note.
  popControls_ = new QFrame(popFrame_);
  popControls_->setFrameShape(QFrame::NoFrame);
  paintBackground(popControls_, kFormColour);
  popServerCaption_ = label(SendReport::caption(SendFailure::Setting::PopServer), popControls_);
  popServerEdit_ = textBox(popControls_, kPopBoxWidth);
  popUserCaption_ = label(SendReport::caption(SendFailure::Setting::PopUser), popControls_);
  popUserEdit_ = textBox(popControls_, kPopBoxWidth);
  popPasswordCaption_ = label(SendReport::caption(SendFailure::Setting::PopPassword), popControls_);
  popPasswordEdit_ = passwordBox(popControls_, kPopBoxWidth);
  popSecurityCaption_ = label(QStringLiteral("POP暗号化"), popControls_);
  popSecurityBox_ = new QComboBox(popControls_);
  // The indices follow the order added: 0 なし, 1 STLS, 2 SSL/TLS.
  popSecurityBox_->addItems({QStringLiteral("なし"), QStringLiteral("STLS"), QStringLiteral("SSL/TLS")});
  popPortCaption_ = label(QStringLiteral("POPポート番号"), popControls_);
  popPortEdit_ = textBox(popControls_, kPopBoxWidth);
  popTestButton_ = button(QStringLiteral("POPサーバーのテスト"), popControls_);
  popCancelButton_ = button(QStringLiteral("中止"), popControls_);
  // Starts hidden; in its row it sits to the left of the test button.
  popCancelButton_->hide();
  // A child of popFrame_, not of popControls_. It starts hidden, and word wrap keeps a long text
  // within the frame's width.
  keyringSilentNote_ = label(SendTexts::kKeyringSilentNote, popFrame_);
  keyringSilentNote_->setWordWrap(true);
  keyringSilentNote_->hide();
  {
    auto* layout = new QGridLayout(popControls_);
    // Zero margins line the inner grid up with the note and checkbox in popFrame_'s own layout.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(popServerCaption_, 0, 0);
    layout->addWidget(popServerEdit_, 0, 1);
    layout->addWidget(popUserCaption_, 1, 0);
    layout->addWidget(popUserEdit_, 1, 1);
    layout->addWidget(popPasswordCaption_, 2, 0);
    layout->addWidget(popPasswordEdit_, 2, 1);
    layout->addWidget(popSecurityCaption_, 3, 0);
    layout->addWidget(popSecurityBox_, 3, 1);
    layout->addWidget(popPortCaption_, 4, 0);
    layout->addWidget(popPortEdit_, 4, 1);
    auto* testButtons = new QHBoxLayout;
    // The leading stretch pushes the cancel and test buttons to the right, and the row goes in
    // column 1, under the boxes.
    testButtons->addStretch(1);
    testButtons->addWidget(popCancelButton_);
    testButtons->addWidget(popTestButton_);
    layout->addLayout(testButtons, 5, 1);
  }
  {
    auto* layout = new QVBoxLayout(popFrame_);
    layout->addWidget(popNote_);
    layout->addWidget(popBeforeSmtpCheck_);
    layout->addWidget(popControls_);
    layout->addWidget(keyringSilentNote_);
    layout->addStretch(1);
  }
}

// The four frames two by two under the heading_; the version line and the
// closing buttons below them.
void SettingsWindow::layOutWindow() {
  // Parented to the window itself, not to any frame.
  saveButton_ = button(QStringLiteral("保存して閉じる"), this);
  cancelButton_ = button(QStringLiteral("保存せずに閉じる"), this);
  // The version line is the fixed prefix followed by TalvenorVersion::kText, read as Latin-1.
  versionCaption_ = new QLabel(QStringLiteral("Talvenor Ver ") + QLatin1String(TalvenorVersion::kText), this);
  versionCaption_->setFont(WindowLook::proportionalFont(versionCaption_->font()));

  {
    // The window opens at the size of its contents and may be enlarged.
    // The frames scroll when the screen is too small for them (a high
    // scale); the closing buttons below stay in reach.
    auto* root = new QVBoxLayout(this);
    root->addWidget(heading_);
    // framesArea is created without a parent and handed to FittingScrollArea, which shows it.
    auto* framesArea = new QWidget;
    auto* frames = new QGridLayout(framesArea);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->addWidget(basicsFrame_, 0, 0);
    frames->addWidget(logFrame_, 0, 1);
    frames->addWidget(bookFrame_, 1, 0);
    frames->addWidget(popFrame_, 1, 1);
    framesArea_ = new FittingScrollArea(framesArea, this);
    // Stretch factor 1 gives all extra height to the scroll area, so the heading and the bottom
    // row keep their natural height.
    root->addWidget(framesArea_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(versionCaption_);
    // The stretch puts the version on the left and the two closing buttons on the right.
    bottom->addStretch(1);
    bottom->addWidget(saveButton_);
    bottom->addWidget(cancelButton_);
    root->addLayout(bottom);
  }
}

// The buddies and the tab order both use widgets made by the frame builders and layOutWindow, so
// this runs after them.
void SettingsWindow::setKeyboardOrder() {
  // Each label names the box beside it.
  recipientCaption_->setBuddy(addressEdits_[0]);
  fromCaption_->setBuddy(senderEdit_);
  serverCaption_->setBuddy(smtpServerEdit_);
  bookCaption1_->setBuddy(addressEdits_[1]);
  bookCaption2_->setBuddy(addressEdits_[2]);
  bookCaption3_->setBuddy(addressEdits_[3]);
  bookCaption4_->setBuddy(addressEdits_[4]);
  popServerCaption_->setBuddy(popServerEdit_);
  popUserCaption_->setBuddy(popUserEdit_);
  popPasswordCaption_->setBuddy(popPasswordEdit_);
  popSecurityCaption_->setBuddy(popSecurityBox_);
  popPortCaption_->setBuddy(popPortEdit_);

  // Keyboard order; the window opens with the focus on キャンセル.
  const std::initializer_list<QWidget*> tabOrder{
      cancelButton_,    addressEdits_[0], senderEdit_,         smtpServerEdit_,  smtpDetailsButton_,
      addressEdits_[1], addressEdits_[2], addressEdits_[3],    addressEdits_[4], keepLogCheck_,
      openLogButton_,   historyButton_,   popBeforeSmtpCheck_, popServerEdit_,   popUserEdit_,
      popPasswordEdit_, popSecurityBox_,  popPortEdit_,        popTestButton_,   popCancelButton_,
      saveButton_};
  // Chains consecutive pairs. The first widget has no predecessor, so the 21 entries give 20
  // setTabOrder calls: cancelButton_ to addressEdits_[0], and so on up to popCancelButton_ to
  // saveButton_.
  QWidget* previous = nullptr;
  for (QWidget* widget : tabOrder) {
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void SettingsWindow::connectHandlers() {
  connect(saveButton_, &QPushButton::clicked, this, &SettingsWindow::onSaveClicked);
  connect(cancelButton_, &QPushButton::clicked, this, &SettingsWindow::onCancelClicked);
  connect(openLogButton_, &QPushButton::clicked, this, &SettingsWindow::onOpenLogClicked);
  // The click is connected straight to historyRequested; there is no handler of its own in this
  // window.
  connect(historyButton_, &QPushButton::clicked, this, &SettingsWindow::historyRequested);
  connect(popTestButton_, &QPushButton::clicked, this, &SettingsWindow::onPopTestClicked);
  // The POP test runs in the engine of the main window, which this window does not outlive.
  connect(popCancelButton_, &QPushButton::clicked, &sendBoxes_.engine(), &MailTransmission::cancel);
  // Every busy change of the engine is passed, with its value, to onPopTestBusyChanged.
  connect(&sendBoxes_.engine(), &MailTransmission::busyChanged, this, &SettingsWindow::onPopTestBusyChanged);
  // When SendBoxes signals an arriving outcome, the same handler is also called with false, taking
  // the window out of its busy state.
  connect(&sendBoxes_, &SendBoxes::outcomeArriving, this, [this] { onPopTestBusyChanged(false); });
  connect(smtpDetailsButton_, &QPushButton::clicked, this, &SettingsWindow::onSmtpDetailsClicked);
  // toggled, not clicked: the handlers also run when loading sets a box.
  connect(popBeforeSmtpCheck_, &QCheckBox::toggled, this, &SettingsWindow::onPopBeforeSmtpToggled);
  connect(keepLogCheck_, &QCheckBox::toggled, this, &SettingsWindow::onKeepLogToggled);
}
