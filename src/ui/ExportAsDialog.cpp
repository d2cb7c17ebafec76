/*
 * Builds a form of export choices, turns it into one settings value and encodes the image with it.
 * A change of format or scale recomputes the settings, refreshes the pixel size and shows only the
 * options that fit the format. Exporting disables the dialog, hands copies of the input and
 * settings to the image exporter and runs a local event loop until the result is there. Success
 * stores the bytes and accepts the dialog; failure goes to the status label and leaves the choices
 * usable.
 */
#include "ui/ExportAsDialog.h"

#include "platform/Localization.h"
#include "platform/UserError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

ExportAsDialog::ExportAsDialog(ExportSheetInput input, QWidget* parent)
    : QDialog(parent), input_(std::move(input)),
      formats_(ExportEncoding::availableFormats(input_)) {
  setObjectName(QStringLiteral("exportAsDialog"));
  setWindowTitle(localized("Export As"));
  const ExportSettings initial = ExportEncoding::initialSettings(input_);

  format_ = new QComboBox(this);
  // Rows follow the order of formats_, because settings() uses the row number as an index into it.
  for (ExportFormat format : formats_) {
    format_->addItem(exportFormatTitle(format));
    if (format == initial.format)
      format_->setCurrentIndex(format_->count() - 1);
  }
  scale_ = new QSpinBox(this);
  scale_->setRange(1, 1000);
  scale_->setValue(100);
  scale_->setSuffix(QStringLiteral(" %"));
  size_ = new QLabel(this);
  quality_ = new QSlider(Qt::Horizontal, this);
  quality_->setRange(0, 100);
  // Quality is a fraction in the settings and a percentage on the slider. Rounding matters: 0.29 *
  // 100 comes out slightly under 29, and a plain cast would give 28.
  quality_->setValue(int(std::lround(initial.options.quality * 100)));
  qualityLabel_ = new QLabel(localized("Quality"), this);
  sixteenBit_ = new QCheckBox(localized("16 bits per channel"), this);
  loops_ = new QCheckBox(localized("Loop forever"), this);
  loops_->setChecked(initial.gifOptions.loopsForever);
  transparency_ = new QCheckBox(localized("Keep transparency"), this);
  transparency_->setChecked(initial.gifOptions.keepsTransparency);
  status_ = new QLabel(this);
  status_->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(localized("Format"), format_);
  form->addRow(localized("Size"), scale_);
  form->addRow(QString(), size_);
  form->addRow(qualityLabel_, quality_);
  form->addRow(QString(), sixteenBit_);
  form->addRow(QString(), loops_);
  form->addRow(QString(), transparency_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
  QPushButton* exportButton =
      buttons->addButton(localized("Export…"), QDialogButtonBox::AcceptRole);
  exportButton->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &ExportAsDialog::exportFile);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addLayout(form);
  column->addWidget(status_);
  column->addWidget(buttons);

  // Connected after the form is filled, so that setting the start values does not call
  // updateControls() before the widgets it uses exist.
  connect(format_, &QComboBox::currentIndexChanged, this, &ExportAsDialog::updateControls);
  connect(scale_, &QSpinBox::valueChanged, this, &ExportAsDialog::updateControls);
  updateControls();
}

ExportSettings ExportAsDialog::settings() const {
  // Starting from the initial settings keeps their values for whatever the form has no control
  // for, and their format when no row is selected (index -1).
  ExportSettings settings = ExportEncoding::initialSettings(input_);
  const int index = format_->currentIndex();
  if (index >= 0 && index < int(formats_.size()))
    settings.format = formats_[std::size_t(index)];
  const QSize size = ExportRaster::scaledSize(input_.raster.width(), input_.raster.height(),
                                              scale_->value() / 100.0);
  settings.width = size.width();
  settings.height = size.height();
  settings.options.quality = quality_->value() / 100.0;
  settings.sixteenBit = sixteenBit_->isChecked();
  settings.gifOptions.loopsForever = loops_->isChecked();
  settings.gifOptions.keepsTransparency = transparency_->isChecked();
  return settings;
}

void ExportAsDialog::updateControls() {
  const ExportSettings current = settings();
  size_->setText(localized("%1 × %2 pixels")
                     .arg(QString::number(current.width), QString::number(current.height)));
  // Hiding an option does not reset it: a quality set for JPEG is still there after switching to
  // another format and back.
  qualityLabel_->setVisible(current.format == ExportFormat::jpeg);
  quality_->setVisible(current.format == ExportFormat::jpeg);
  sixteenBit_->setVisible(current.format == ExportFormat::png && input_.deepRaster);
  loops_->setVisible(current.format == ExportFormat::gif);
  transparency_->setVisible(current.format == ExportFormat::gif);
  status_->clear();
}

void ExportAsDialog::exportFile() {
  // The local event loop below keeps delivering events, so a second call could arrive before the
  // first returns.
  if (encoding_)
    return;
  encoding_ = true;
  setEnabled(false);
  status_->setStyleSheet(QString());
  status_->setText(localized("Encoding…"));
  const ExportSettings chosen = settings();
  // The task works on its own copies and does not touch the widgets, which belong to the main
  // thread.
  QFuture<QByteArray> future = ImageExporter::shared().run(
      [input = input_, chosen] { return ExportEncoding::encode(input, chosen); });
  QFutureWatcher<QByteArray> watcher;
  QEventLoop wait;
  // Connected before setFuture(), so that the finished signal cannot be missed.
  connect(&watcher, &QFutureWatcher<QByteArray>::finished, &wait, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished())
    wait.exec();
  encoding_ = false;
  setEnabled(true);
  // Closed from the title bar while the file was encoding: nothing to hand
  // back.
  if (!isVisible())
    return;
  try {
    // result() rethrows an exception stored in the future, which is how an encoding error reaches
    // the handlers below.
    QByteArray data = future.result();
    status_->setText(localized("%1 bytes").arg(QLocale().toString(qlonglong(data.size()))));
    result_ = ExportSheetResult{std::move(data), chosen.format};
    accept();
  } catch (const UserError& error) {
    status_->setStyleSheet(QStringLiteral("color: red"));
    status_->setText(error.message());
  } catch (const std::exception& error) {
    status_->setStyleSheet(QStringLiteral("color: red"));
    status_->setText(QString::fromUtf8(error.what()));
  }
}

} // namespace velmora
