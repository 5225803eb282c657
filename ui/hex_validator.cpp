/*
 * Rewrites the input to its cleaned form, clamps the cursor to the new length and answers
 * Acceptable.
 */
#include "ui/hex_validator.h"

#include "common/hex_text.h"

QValidator::State HexValidator::validate(QString &input, int &pos) const {
  const QString cleaned = QString::fromStdString(CleanHexInput(input.toStdString()));
  if (cleaned != input) {
    pos = std::min<int>(pos, static_cast<int>(cleaned.size()));
    input = cleaned;
  }
  return Acceptable;
}
