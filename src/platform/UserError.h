// UserError: the base of every error whose message is shown to the user.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velmora {

/// Failures a caller can recover from are thrown as subclasses of UserError;
/// each subclass has an enumeration of its cases and builds the localized
/// message for the case it carries. `what()` gives the message in UTF-8.
class UserError : public std::exception {
public:
  explicit UserError(QString message);
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  QString message_;
  std::string utf8_;
};

} // namespace velmora
