// UserAlert: a question the session puts to the user, and the hook that shows it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

/// A modal alert of the default style: a message, an informative text and
/// buttons in the order they are shown, the first being the default.
struct UserAlert {
  QString message;
  QString informativeText;
  QStringList buttons;

  friend bool operator==(const UserAlert&, const UserAlert&) = default;
};

/// Called with the index in `UserAlert::buttons` of the button the user chose;
/// any other value means the alert was dismissed without a choice.
using UserAlertAnswer = std::function<void(int button)>;

/// Shows `alert` and, once the user has answered, calls `answer` on the main
/// thread, at most once. It may answer before it returns.
using UserAlertHandler = std::function<void(const UserAlert& alert, UserAlertAnswer answer)>;

} // namespace velmora
