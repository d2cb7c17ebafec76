#include "ui/chrome/FittedFieldWidth.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace velmora {

int fittedFieldWidth(const QLineEdit& field, const QString& widest) {
  // A line edit keeps two pixels between its text and its contents on either
  // side, and draws the cursor one pixel wide after the last character.
  constexpr int lineEditTextMargin = 2;
  constexpr int cursorWidth = 1;
  const QMargins text = field.textMargins();
  const QMargins contents = field.contentsMargins();
  const QFontMetrics metrics = field.fontMetrics();
  const int inner = metrics.horizontalAdvance(widest) + 2 * lineEditTextMargin + cursorWidth +
                    text.left() + text.right() + contents.left() + contents.right();
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.lineWidth = field.hasFrame()
                         ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QSize size(inner, metrics.height());
  return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, size, &field).width();
}

namespace {

/// Keeps its parent field as wide as the widest of its values.
class FieldFitter : public QObject {
public:
  static constexpr const char* name = "velmoraFieldFitter";

  FieldFitter(QLineEdit& field, QStringList values, int least)
      : QObject(&field), field_(field), values_(std::move(values)), least_(least) {
    setObjectName(QString::fromLatin1(name));
    field.installEventFilter(this);
    fit();
  }

  void fit() {
    int width = least_;
    for (const QString& value : values_)
      width = std::max(width, fittedFieldWidth(field_, value));
    field_.setFixedWidth(width);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &field_ &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
      fit();
    return QObject::eventFilter(watched, event);
  }

private:
  QLineEdit& field_;
  QStringList values_;
  int least_;
};

} // namespace

void fitFieldToValues(QLineEdit& field, QStringList values, int least) {
  // A field fitted again drops the values it was fitted to before.
  const QObjectList children = field.children();
  for (QObject* child : children)
    if (child->objectName() == QLatin1String(FieldFitter::name))
      delete dynamic_cast<FieldFitter*>(child);
  new FieldFitter(field, std::move(values), least);
}

QStringList rangeEndTexts(double lower, double upper, int decimals,
                          const std::function<QString(double)>& shown) {
  QStringList texts{shown(lower), shown(upper)};
  if (decimals > 0) {
    const double step = std::pow(10.0, -decimals);
    texts << shown(lower + step) << shown(upper - step);
  }
  return texts;
}

} // namespace velmora
