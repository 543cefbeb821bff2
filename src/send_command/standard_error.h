#pragma once

#include <QString>

namespace SendCommand {

// One line (or more) on standard error, each prefixed "talvenor-send: ",
// as the window's box would say it.
void tell(const QString& text);

}  // namespace SendCommand
