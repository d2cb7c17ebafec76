#include "ui/shortcuts/KeyboardShortcutsSheet.h"

#include "platform/Localization.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutRecorder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QLabel* headline(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* paragraph(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

} // namespace

KeyboardShortcutsSheet::KeyboardShortcutsSheet(ShortcutSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), draft_(settings.overrides()),
      search_(new QLineEdit(this)), message_(new QLabel(this)),
      restore_(new QPushButton(localized("Restore Defaults"), this)),
      cancel_(new QPushButton(localized("Cancel"), this)),
      save_(new QPushButton(localized("Save"), this)) {
  setObjectName(QStringLiteral("keyboardShortcutsSheet"));
  setFixedWidth(660);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(10);

  auto* intro = paragraph(localized("Click a shortcut, then press its new key combination, or ⊗ "
                                    "to remove it. Changes apply when you save."),
                          this);
  intro->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(intro);
  search_->setPlaceholderText(localized("Search shortcuts"));
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(465);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setSpacing(6);
  rows->setContentsMargins(0, 0, 8, 0);
  const char* groups[] = {ShortcutDefinition::menusGroup, ShortcutDefinition::canvasGroup,
                          ShortcutDefinition::textGroup};
  for (const char* group : groups) {
    const auto& all = ShortcutDefinition::all();
    // A group none of whose keys the program answers yet is left out.
    if (std::none_of(all.begin(), all.end(), [&](const ShortcutDefinition& definition) {
          return definition.group == QLatin1String(group) && settings_.offers(definition.id());
        }))
      continue;
    rows->addSpacing(8);
    rows->addWidget(headline(localized(group), list));
    for (const ShortcutDefinition& definition : all) {
      if (definition.group != QLatin1String(group))
        continue;
      auto* row = new QWidget(list);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(new QLabel(definition.displayedTitle(), row), 1);
      auto* recorder = new ShortcutRecorder(row);
      recorder->setFixedSize(150, 26);
      recorder->beep = [this] {
        if (settings_.beep)
          settings_.beep();
      };
      const QString id = definition.id();
      recorder->start = [this, id] {
        recording_ = id;
        refresh();
      };
      recorder->finish = [this, id](const ShortcutChord& chord) {
        draft_.insert(id, chord);
        recording_.reset();
        refresh();
      };
      auto* remove = new QToolButton(recorder);
      remove->setAutoRaise(true);
      remove->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
      remove->setToolTip(localized("Remove this shortcut"));
      remove->setFocusPolicy(Qt::NoFocus);
      remove->setGeometry(150 - 7 - 18, 4, 18, 18);
      connect(remove, &QToolButton::clicked, this, [this, id] {
        draft_.insert(id, ShortcutChord());
        recording_.reset();
        refresh();
      });
      line->addWidget(recorder);
      rows->addWidget(row);
      rows_.push_back({&definition, row, recorder, remove});
    }
  }
  rows->addSpacing(8);
  rows->addWidget(divider(list));
  rows->addSpacing(8);
  rows->addWidget(headline(localized("Contextual keys & mouse gestures"), list));
  rows->addWidget(paragraph(
      localized("Text fields keep the standard editing keys. Dialogs share the Apply/Cancel "
                "assignments above. Numeric fields use Up/Down, with Shift for larger steps. "
                "Standard desktop commands include Ctrl+Q to quit. The shortcut editor itself "
                "always uses Return to save and Esc to cancel when not recording."),
      list));
  rows->addWidget(paragraph(
      localized("Alt temporarily selects the eyedropper in painting tools. Shift constrains "
                "shapes/movement or adds to a selection; Alt subtracts from selections or draws "
                "from center. Ctrl-drag moves selected pixels; Ctrl-Alt-drag copies them. "
                "Alt-drag duplicates layers/folders/effects; Alt-click at a layer boundary "
                "toggles clipping. Ctrl-click a thumbnail loads its selection. Meta bypasses "
                "snapping. Right-drag adjusts brush size. Modifier-and-mouse gestures are "
                "fixed."),
      list));
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll);

  QPalette warning = message_->palette();
  warning.setColor(QPalette::WindowText, QColor(255, 149, 0));
  message_->setPalette(warning);
  message_->setWordWrap(true);
  message_->setFixedHeight(message_->fontMetrics().lineSpacing() * 2 + 4);
  message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(message_);
  layout->addWidget(divider(this));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(restore_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  save_->setDefault(true);
  layout->addLayout(buttons);

  connect(search_, &QLineEdit::textChanged, this, &KeyboardShortcutsSheet::refresh);
  connect(restore_, &QPushButton::clicked, this, [this] {
    recording_.reset();
    draft_.clear();
    refresh();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { settings_.panel().dismiss(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    // The panel closes on a save, and this sheet with it: the draft is copied.
    const ShortcutSettings::Overrides draft = draft_;
    settings_.save(draft);
  });
  // A recorder claims every key while it records, so these only act when
  // no row is recording.
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* confirm = new QShortcut(QKeySequence(key), this);
    confirm->setContext(Qt::WidgetWithChildrenShortcut);
    connect(confirm, &QShortcut::activated, save_, &QPushButton::click);
  }
  auto* dismiss = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  dismiss->setContext(Qt::WidgetWithChildrenShortcut);
  connect(dismiss, &QShortcut::activated, cancel_, &QPushButton::click);
  refresh();
}

KeyboardShortcutsSheet::~KeyboardShortcutsSheet() = default;

ShortcutChord KeyboardShortcutsSheet::shownChord(const ShortcutDefinition& definition) const {
  const auto found = draft_.constFind(definition.id());
  return found == draft_.constEnd() ? definition.original : *found;
}

const KeyboardShortcutsSheet::Row* KeyboardShortcutsSheet::rowOf(const QString& id) const {
  for (const Row& row : rows_)
    if (row.definition->id() == id)
      return &row;
  return nullptr;
}

ShortcutRecorder* KeyboardShortcutsSheet::recorder(const QString& id) const {
  const Row* row = rowOf(id);
  return row ? row->recorder : nullptr;
}

QToolButton* KeyboardShortcutsSheet::removeButton(const QString& id) const {
  const Row* row = rowOf(id);
  return row ? row->remove : nullptr;
}

bool KeyboardShortcutsSheet::showsRow(const QString& id) const {
  const Row* row = rowOf(id);
  return row && !row->widget->isHidden();
}

QString KeyboardShortcutsSheet::message() const {
  return message_->text();
}

void KeyboardShortcutsSheet::refresh() {
  const QString search = search_->text();
  for (const Row& row : rows_) {
    const ShortcutChord shown = shownChord(*row.definition);
    const bool recording = recording_ == row.definition->id();
    row.recorder->setChord(shown);
    row.recorder->setRecording(recording);
    row.remove->setVisible(recording && !shown.key.isEmpty());
    const bool passes = search.isEmpty() ||
                        row.definition->displayedTitle().contains(search, Qt::CaseInsensitive) ||
                        row.definition->title.contains(search, Qt::CaseInsensitive);
    // Only keys that work are listed.
    row.widget->setHidden(!passes || !settings_.offers(row.definition->id()));
  }
  const std::optional<QString> problem = ShortcutSettings::validate(draft_);
  message_->setText(problem.value_or(QString()));
  save_->setEnabled(!recording_ && !problem);
}

} // namespace velmora
