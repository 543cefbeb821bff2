// talvenor.exe: Windows writes no core file, so nothing is switched off
// before the application starts.
#include "application_setup.h"
#include "message_box.h"
#include "start_procedure.h"
#include "single_instance.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QTranslator qtTranslator;
  ApplicationSetup::prepare(app, qtTranslator);
  MessageBox::setResponder(MessageBox::screenResponder());

  int exitCode = 0;
  StartProcedure::run(SingleInstance::instanceKeyForExecutable(), exitCode);
  return exitCode;
}
