#pragma once

#include <QRect>
#include <optional>

class IniDocument;

// The main window's size and place as [Window] of Data.ini keeps them: the
// window's inner area (without the frame) in its normal state, in the
// desktop's coordinates, and whether it was maximised.
namespace DataIni {

struct WindowGeometry {
  QRect normal;
  bool maximized = false;
};

// [Window] as stored; nothing when the section is missing or a value is
// not a whole number (or the size is not positive): the window then opens
// as it always has.
std::optional<WindowGeometry> readWindowGeometry(const IniDocument& ini);
void writeWindowGeometry(IniDocument& ini, const WindowGeometry& geometry);

}  // namespace DataIni
