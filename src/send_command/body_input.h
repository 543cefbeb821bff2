#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// The body as a script hands it over: UTF-8 text, lines ending in LF or
// CR LF, perhaps with a final line break.
namespace BodyInput {

// The offset of the first byte that is not valid UTF-8; none when all is.
std::optional<qsizetype> firstInvalidUtf8(const QByteArray& bytes);

// The bytes without a character cut short at their end (input read only
// up to a number of bytes).
QByteArray withoutCutCharacter(const QByteArray& bytes);

// The text with every line break as CR LF (as the window hands the body to
// the engine), and without the one final line break a pipe brings.
QString asMailBody(const QString& text);

// Which end of a body over the carrier's limit --truncate keeps.
enum class Keep { Head, Tail };

struct Truncated {
  QString body;        // within the limit, with "…" where it was cut
  qsizetype bytesCut;  // of the body's count, "…" not counted
};

// The body cut at whole characters (CR LF whole) to at most limit bytes as
// the window counts them (a line break is 2), its beginning kept (Head) or
// its end (Tail), with "…" at the cut inside the limit (a limit too small
// for "…" gets none).
Truncated truncated(const QString& crLfBody, qsizetype limit, Keep keep);

// Standard input for --truncate=tail: read to its end, of which only the
// last cap bytes are kept (beginning at a whole character and line break).
struct Tail {
  QByteArray bytes;
  qsizetype leftOutBytes = 0;  // what was left out before them, as the window counts
};
// False when reading failed (error says why).
bool readTail(QFile& in, qsizetype cap, Tail& tail, QString& error);

// The body's count as the window counts it.
qsizetype byteCount(const QString& crLfBody);

}  // namespace BodyInput
