// Address and size fields keep only what a hexadecimal number may hold, whether typed or pasted.
#pragma once

#include <QValidator>

class HexValidator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override;
};
