/*
 * Reads and writes [Window] of Data.ini as a WindowGeometry. readWindowGeometry parses Left, Top,
 * Width and Height, then reads the Maximized flag; writeWindowGeometry sets the same five keys.
 */
#include "window_geometry.h"

#include "data_ini_layout.h"
#include "ini_document.h"

namespace DataIni {

std::optional<WindowGeometry> readWindowGeometry(const IniDocument& ini) {
  const auto number = [&ini](const QString& key) { return parseInt32(ini.value(Section::Window, key)); };
  const std::optional<std::int32_t> left = number(Key::Left);
  const std::optional<std::int32_t> top = number(Key::Top);
  const std::optional<std::int32_t> width = number(Key::Width);
  const std::optional<std::int32_t> height = number(Key::Height);
  // A width of 0 or -5 gives nothing even when every key parses, so a window of no size is never
  // restored; the Maximized flag is read only once the rectangle has passed.
  if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  WindowGeometry geometry;
  geometry.normal = QRect(*left, *top, *width, *height);
  geometry.maximized = readFlag(ini, Section::Window, Key::Maximized);
  return geometry;
}

// All five keys are set on each call, so the stored rectangle replaces every part of the old one.
void writeWindowGeometry(IniDocument& ini, const WindowGeometry& geometry) {
  ini.set(Section::Window, Key::Left, QString::number(geometry.normal.left()));
  ini.set(Section::Window, Key::Top, QString::number(geometry.normal.top()));
  ini.set(Section::Window, Key::Width, QString::number(geometry.normal.width()));
  ini.set(Section::Window, Key::Height, QString::number(geometry.normal.height()));
  writeFlag(ini, Section::Window, Key::Maximized, geometry.maximized);
}

}  // namespace DataIni
